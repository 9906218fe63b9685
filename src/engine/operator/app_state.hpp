// The app state: the printer list and whether it is being fetched, the print service's status
// text and whether it listens, and the port the service binds. One instance for the whole run,
// shared by every view of the operator's console.
//
// Every operation that changes the state notifies the observers once per step, synchronously,
// after the change: fetchPrinters twice (at its start and at its end, on success and on failure
// alike), setServerInfo and setPort once, setDefaultPrinter only through the fetch it runs on
// success. A notification names the properties whose values it changed, and may name none (a
// setPort to the port already held still notifies once).
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "engine/operator/observers.hpp"
#include "engine/operator/service_loop.hpp"
#include "engine/printing/printer.hpp"

namespace tovra::operator_ {

class AppState {
 public:
  enum class Property { Printers, IsLoading, ServerStatus, Port, IsServerRunning };
  using Changes = PropertySet<Property>;

  static constexpr int kDefaultPort = 4545;

  explicit AppState(ServiceLoop& loop);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // The loop through which this state (and the views' own calls) reach the engine.
  ServiceLoop& serviceLoop() { return loop_; }

  const printing::Records& printers() const { return printers_; }
  bool isLoading() const { return isLoading_; }
  const std::string& serverStatus() const { return serverStatus_; }
  int port() const { return port_; }
  bool isServerRunning() const { return isServerRunning_; }

  [[nodiscard]] Subscription subscribe(std::function<void(Changes)> observer) {
    return observers_.subscribe(std::move(observer));
  }

  // Fetches the printer list: `isLoading` turns true (one notification), and when the fetch has
  // ended the list is replaced (on success) and `isLoading` turns false (the second). A failure
  // the printer bridge lets through writes "Error fetching printers: " and keeps the old list.
  // Fetches may overlap; the one that ends last decides the list. `done` runs after the second
  // notification.
  void fetchPrinters(std::function<void()> done = {});

  void setServerInfo(std::string text, bool listening);

  // Asks the host to make `name` the default printer; on success fetches the list again. A false
  // answer changes nothing and notifies no one. `done` gets the failure the bridge let through,
  // or null.
  void setDefaultPrinter(std::string name, std::function<void(std::exception_ptr)> done = {});

  void setPort(int port);

  // The start-up sequence: starts the print service on `port` and stores its status text and
  // listening flag with setServerInfo, unless `rootAttached` (whether the console's root view is
  // still there) says no by the time the result arrives. Returns at once. Used at start, by
  // "Retry Connection" and after a port change.
  void initServer(std::function<bool()> rootAttached);

 private:
  void notify(Changes changes) { observers_.notify(changes); }

  ServiceLoop& loop_;
  printing::Records printers_;
  bool isLoading_ = false;
  std::string serverStatus_ = "Initializing...";
  int port_ = kDefaultPort;
  bool isServerRunning_ = false;
  Observers<Changes> observers_;
  Lifetime lifetime_;
};

}  // namespace tovra::operator_
