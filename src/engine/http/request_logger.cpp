#include "engine/http/request_logger.hpp"

#include <exception>
#include <string>

#include "engine/http/log_format.hpp"
#include "engine/log/console.hpp"

namespace tovra::http {

Middleware requestLogger(Clock clock) {
  return [clock](Handler inner) -> Handler {
    return [clock, inner = std::move(inner)](Request& request) -> asio::awaitable<Answer> {
      const auto start = clock.now();
      const auto watch = clock.monotonic();
      auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::microseconds>(clock.monotonic() - watch);
      };
      std::exception_ptr failure;
      try {
        Answer answer = co_await inner(request);
        // A line for every request: its text is built in a buffer this thread keeps.
        thread_local std::string line;
        line.clear();
        appendRequestLogLine(line, start, elapsed(), request.method(), answer.status,
                             request.pathAndQuery());
        log::line(line);
        co_return answer;
      } catch (const std::exception& error) {
        log::entry(requestErrorEntry(start, elapsed(), request.method(), request.pathAndQuery(),
                                     error.what()));
        failure = std::current_exception();
      } catch (...) {
        log::entry(requestErrorEntry(start, elapsed(), request.method(), request.pathAndQuery(),
                                     "unknown failure"));
        failure = std::current_exception();
      }
      std::rethrow_exception(failure);
    };
  };
}

}  // namespace tovra::http
