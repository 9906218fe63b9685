/*
 * Turns the console file's port and secret into a login URL: one POST to the loopback listener
 * trades the secret for a login token, which then goes behind the port. The exchange is a
 * coroutine run to its end on a private io_context, so callers simply block. When no URL can be
 * had, the reason goes to errorLine and both commands answer 1.
 */
#include "web/console_url.hpp"

#include <boost/json.hpp>
#include <chrono>
#include <cstdio>

#include "engine/asio.hpp"
#include "engine/log/console.hpp"
#include "web/browser.hpp"
#include "web/console_file.hpp"

namespace tovra::web {
namespace {

namespace bhttp = beast::http;

struct Outcome {
  std::optional<std::string> token;
  std::string problem;
};

// `file` is copied into the coroutine, but `outcome` is only referred to, so the caller must keep
// it alive until the coroutine has ended.
asio::awaitable<void> askForToken(ConsoleFile file, Outcome& outcome) {
  TcpStream stream(co_await asio::this_coro::executor);
  // Set once and not renewed, so connecting, sending and reading share these ten seconds.
  stream.expires_after(std::chrono::seconds(10));
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), file.port);
  if (auto [ec] = co_await stream.async_connect(endpoint); ec) {
    outcome.problem =
        "no console answers on port " + std::to_string(file.port) + " (" + ec.message() + ")";
    co_return;
  }
  const std::string host = "127.0.0.1:" + std::to_string(file.port);
  bhttp::request<bhttp::empty_body> request{bhttp::verb::post, "/api/login-token", 11};
  request.set(bhttp::field::host, host);
  request.set(bhttp::field::origin, "http://" + host);
  request.set("X-Tovra-Console-Secret", file.secret);
  request.set(bhttp::field::connection, "close");
  // For a POST with an empty body this sets a Content-Length of 0.
  request.prepare_payload();
  if (auto [ec, n] = co_await bhttp::async_write(stream, request); ec) {
    outcome.problem = "the console did not take the request (" + ec.message() + ")";
    co_return;
  }
  beast::flat_buffer buffer;
  bhttp::response<bhttp::string_body> answer;
  if (auto [ec, n] = co_await bhttp::async_read(stream, buffer, answer); ec) {
    outcome.problem = "the console did not answer (" + ec.message() + ")";
    co_return;
  }
  if (answer.result_int() != 200) {
    outcome.problem = "the console refused (status " + std::to_string(answer.result_int()) + ")";
    co_return;
  }
  boost::system::error_code ec;
  const auto body = boost::json::parse(answer.body(), ec);
  // A parse error, a non-object and a missing key all become a null pointer here, so [] and
  // {"token": 5} end in the same problem text.
  if (const auto* token = ec                 ? nullptr
                          : body.is_object() ? body.as_object().if_contains("token")
                                             : nullptr;
      token && token->is_string()) {
    outcome.token = std::string(token->as_string());
  } else {
    outcome.problem = "the console's answer holds no login token";
  }
}

}  // namespace

std::optional<std::string> fetchConsoleUrl() {
  const auto path = consoleFilePath();
  const auto file = path ? readConsoleFile(*path) : std::nullopt;
  if (!file) {
    log::errorLine("tovra: no operator console is running (no console file" +
                   (path ? " at " + path->string() : std::string()) + ")");
    return std::nullopt;
  }
  asio::io_context io{1};
  Outcome outcome;
  asio::co_spawn(io, askForToken(*file, outcome), asio::detached);
  io.run();
  if (!outcome.token) {
    log::errorLine("tovra: " + outcome.problem);
    return std::nullopt;
  }
  // A browser keeps the part after # to itself, so the token is not in the path or query that log
  // lines write.
  return "http://127.0.0.1:" + std::to_string(file->port) + "/#" + *outcome.token;
}

int printConsoleUrl() {
  const auto url = fetchConsoleUrl();
  if (!url) return 1;
  std::fputs((*url + "\n").c_str(), stdout);
  std::fflush(stdout);
  return 0;
}

int openConsole() {
  const auto url = fetchConsoleUrl();
  if (!url) return 1;
  return openInBrowser(*url) ? 0 : 1;
}

}  // namespace tovra::web
