/*
 * New values are stored first, and only then are the observers notified with the set of properties
 * that differ. Work for the printers or the print service goes to `run` with a watch on
 * `lifetime_`, and its callback applies the result here. Making a printer the default leads on to
 * a fresh fetch, and starting the service leads on to setServerInfo.
 */
#include "engine/operator/app_state.hpp"

#include <utility>

#include "engine/log/console.hpp"

namespace tovra::operator_ {
namespace {

// Each bridge call is made on a Printer of its own that lives in the coroutine's frame.
asio::awaitable<printing::Records> listPrinters() {
  printing::Printer printer;
  co_return co_await printer.getPrinters();
}

// Takes the name by value, so that the coroutine's frame owns it for as long as the host's answer
// takes.
asio::awaitable<bool> makeDefault(std::string name) {
  printing::Printer printer;
  co_return co_await printer.setDefaultPrinter(std::move(name));
}

}  // namespace

AppState::AppState(ServiceLoop& loop) : loop_(loop) {}

void AppState::fetchPrinters(std::function<void()> done) {
  const Changes started = isLoading_ ? Changes{} : Changes{Property::IsLoading};
  isLoading_ = true;
  notify(started);
  run<printing::Records>(loop_, lifetime_.watch(), listPrinters,
                         [this, done = std::move(done)](Outcome<printing::Records> outcome) {
                           Changes ended;
                           if (outcome.error) {
                             log::line("Error fetching printers: " + failureText(outcome.error));
                           } else if (outcome.value != printers_) {
                             printers_ = std::move(outcome.value);
                             ended |= Property::Printers;
                           }
                           // When two fetches overlap, the first to end clears the flag, so the
                           // second names at most a changed list.
                           if (isLoading_) ended |= Property::IsLoading;
                           isLoading_ = false;
                           notify(ended);
                           if (done) done();
                         });
}

void AppState::setServerInfo(std::string text, bool listening) {
  Changes changes;
  if (text != serverStatus_) changes |= Property::ServerStatus;
  if (listening != isServerRunning_) changes |= Property::IsServerRunning;
  serverStatus_ = std::move(text);
  isServerRunning_ = listening;
  notify(changes);
}

void AppState::setDefaultPrinter(std::string name, std::function<void(std::exception_ptr)> done) {
  run<bool>(
      loop_, lifetime_.watch(), [name = std::move(name)] { return makeDefault(name); },
      [this, done = std::move(done)](Outcome<bool> outcome) {
        if (outcome.error || !outcome.value) {
          if (done) done(outcome.error);
          return;
        }
        // A fetch that fails still ends in done(nullptr): the default was set, and fetchPrinters
        // logs its own error.
        fetchPrinters([done] {
          if (done) done(nullptr);
        });
      });
}

void AppState::setPort(int port) {
  const Changes changes = port == port_ ? Changes{} : Changes{Property::Port};
  port_ = port;
  notify(changes);
}

void AppState::initServer(std::function<bool()> rootAttached) {
  // Copied, so that the service is started on the port held now, even if setPort is called before
  // the work runs.
  const int port = port_;
  ServiceLoop& loop = loop_;
  run<api::StartResult>(
      loop, lifetime_.watch(), [&loop, port] { return loop.printService().startServer(port); },
      [this, rootAttached = std::move(rootAttached)](Outcome<api::StartResult> outcome) {
        // startServer never fails; its result text says what happened.
        if (rootAttached && !rootAttached()) return;
        setServerInfo(std::move(outcome.value.text), outcome.value.listening);
      });
}

}  // namespace tovra::operator_
