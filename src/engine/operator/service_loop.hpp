// How the operator's state reaches the engine.
//
// The operator's state objects (AppState, Playground, PortSettings) are plain objects that live on
// one thread of their view, the caller's thread: the Qt console's GUI thread, or the service loop
// itself for a view that runs there. Everything of the engine (the printer bridge, the print
// service) runs on the service loop. The one way across is ServiceLoop::post(): the work is a
// coroutine that runs on the service loop, and when it has ended, a callback runs back on the
// caller's thread. A view provides the ServiceLoop: the Qt console's EngineLink posts to the loop's
// thread and delivers the callback by a queued call on the GUI thread; a view on the service loop
// can call it in place.
//
// The way back is toStateThread(): a view that itself runs on the service loop (the web console)
// reads and changes a state that lives on another view's thread through it, so that both views
// share one state.
//
// A result may arrive after the object that asked for it is gone (a tab closed, the console torn
// down). Each state object therefore holds a Lifetime, and run() drops a result whose object has
// ended; the check is made on the caller's thread, where the object is also destroyed.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/api/print_service.hpp"
#include "engine/asio.hpp"
#include "engine/printing/download_client.hpp"

namespace tovra::operator_ {

class ServiceLoop {
 public:
  virtual ~ServiceLoop() = default;

  // Runs `work()` on the service loop; when it has ended, runs `done` on the caller's thread. The
  // work lets no exception through. `done` may be dropped unrun when the loop is shutting down.
  virtual void post(std::function<asio::awaitable<void>()> work, std::function<void()> done) = 0;

  // Runs `task` on the caller's thread, where the state objects live: in place when called there,
  // else soon, from any thread. `task` may be dropped unrun when that thread takes no more work.
  virtual void toStateThread(std::function<void()> task) = 0;

  // The print service that lives on the loop; only work posted through post() may touch it.
  virtual api::PrintService& printService() = 0;

  // The settings of the operator's own downloads (the test print): the print service's.
  virtual printing::DownloadSettings downloads() const = 0;
};

// What a piece of work ended with: its value, or the failure it let through.
template <class T>
struct Outcome {
  T value{};
  std::exception_ptr error;
};

// The text of a failure that a piece of work let through.
std::string failureText(const std::exception_ptr& error);

// Tells whether the object that holds it still exists: callbacks keep a Lifetime::Watch, which
// expires when the object (and with it the Lifetime) is destroyed.
class Lifetime {
 public:
  using Watch = std::weak_ptr<const void>;

  Lifetime() = default;
  // A copy or move of an object is a new object with a life of its own.
  Lifetime(const Lifetime&) : Lifetime() {}
  Lifetime& operator=(const Lifetime&) { return *this; }

  Watch watch() const { return token_; }

 private:
  std::shared_ptr<const void> token_ = std::make_shared<int>(0);
};

namespace detail {

template <class T>
asio::awaitable<void> capture(std::function<asio::awaitable<T>()> work,
                              std::shared_ptr<Outcome<T>> outcome) {
  try {
    outcome->value = co_await work();
  } catch (...) {
    outcome->error = std::current_exception();
  }
}

}  // namespace detail

// Runs `work()` on the service loop and hands its outcome to `done` on the caller's thread, unless
// the object watched by `alive` has been destroyed by then.
template <class T>
void run(ServiceLoop& loop, Lifetime::Watch alive, std::function<asio::awaitable<T>()> work,
         std::function<void(Outcome<T>)> done) {
  auto outcome = std::make_shared<Outcome<T>>();
  loop.post([work = std::move(work), outcome] { return detail::capture<T>(work, outcome); },
            [alive = std::move(alive), outcome, done = std::move(done)] {
              if (!alive.expired()) done(std::move(*outcome));
            });
}

}  // namespace tovra::operator_
