// tovra-dev-account: plays the hosted application's account server on this machine, so that the
// print agent's API can be tried without an account. See docs/api-keys.md.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "devkit/account_server.hpp"
#include "devkit/api_keys.hpp"
#include "devkit/throwaway_ca.hpp"
#include "engine/asio.hpp"

namespace {

using namespace tovra;

constexpr std::string_view usage =
    R"(usage:
  tovra-dev-account serve [--port N] [--address A] [--ca-file PATH] [--token T]...
      Serves POST /api/v1/auth/me over HTTPS: 200 for the given tokens, 401 for any other.
      The certificate comes from a CA made at start; --ca-file writes that CA's PEM for clients.
      The first line on standard output is the port number; one line per request goes to
      standard error (never the token).
  tovra-dev-account issue-key --token T
      Prints an API key for token T, encrypted under the app key in the environment variable
      TOVRA_APP_KEY ("base64:" and Base64 of 32 bytes).
  tovra-dev-account new-app-key
      Prints a fresh random app key setting.
  tovra-dev-account new-token
      Prints a fresh random token.
)";

// Returns the exit status instead of exiting, so a command can end with `return fail(...)` and
// main passes the 2 on.
int fail(std::string_view message) {
  std::cerr << "tovra-dev-account: " << message << "\n";
  return 2;
}

// The flush matters when the stream is a pipe or a file: the C library would otherwise buffer the
// text, and a parent process waiting for the port number would not see it while serve runs on.
void flushLine(std::FILE* stream, const std::string& text) {
  std::fputs((text + "\n").c_str(), stream);
  std::fflush(stream);
}

int serve(const std::vector<std::string>& args) {
  std::string address = "127.0.0.1";
  unsigned short port = 0;
  std::string caFile;
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Each option takes a value, so this check comes before the flag is even looked at. The ++i
    // below uses up the value, and the loop's own ++i then lands on the next flag.
    if (i + 1 >= args.size()) return fail("missing value after " + flag);
    const std::string& value = args[++i];
    if (flag == "--port") {
      const long number = std::strtol(value.c_str(), nullptr, 10);
      // The range is checked on the long, before the cast narrows it: 70000 would otherwise turn
      // into port 4464.
      if (number < 0 || number > 65535) return fail("--port needs a number from 0 to 65535");
      port = static_cast<unsigned short>(number);
    } else if (flag == "--address") {
      address = value;
    } else if (flag == "--ca-file") {
      caFile = value;
    } else if (flag == "--token") {
      tokens.push_back(value);
    } else {
      return fail("unknown option " + flag);
    }
  }

  const auto identity = devkit::makeLocalhostIdentity();
  if (!caFile.empty()) {
    std::ofstream out(caFile, std::ios::trunc);
    out << identity.caCertificatePem;
    // A file that did not open and a write that failed both show up here. The file is complete
    // before the port is printed, so a client that has read the port can load the CA.
    if (!out.flush()) return fail("could not write " + caFile);
  }

  asio::io_context io;
  // Wraps the token responder to log each answer. The token is looked for in the request body,
  // which is not part of the line.
  auto responder = [inner = devkit::tokenResponder(tokens)](const devkit::ReceivedRequest& r) {
    auto reply = inner(r);
    flushLine(stderr, r.method + " " + r.target + " " + std::to_string(reply.status));
    return reply;
  };
  // The constructor already binds and listens, so server.port() below gives the real number even
  // when `port` is 0.
  devkit::AccountServer server(io.get_executor(), identity, responder, address, port);
  server.start();

  asio::signal_set signals(io, SIGINT, SIGTERM);
  // The handler runs inside io.run(), on the thread that server.stop() must be called on.
  // io.stop() then makes run() return without waiting for open connections.
  signals.async_wait([&](boost::system::error_code, int) {
    server.stop();
    io.stop();
  });

  // Clients may connect as soon as they read this line: until io.run() starts, their connections
  // wait in the listening socket's queue.
  flushLine(stdout, std::to_string(server.port()));
  flushLine(stderr,
            "tovra-dev-account: serving https://localhost:" + std::to_string(server.port()) +
                "/api/v1/auth/me with " + std::to_string(tokens.size()) + " accepted token(s)");
  io.run();
  return 0;
}

int issueKey(const std::vector<std::string>& args) {
  // main has removed the command name, so exactly the flag and its value are left.
  if (args.size() != 2 || args[0] != "--token") return fail("issue-key needs --token T");
  const char* appKey = std::getenv("TOVRA_APP_KEY");
  if (!appKey || !*appKey) return fail("TOVRA_APP_KEY is not set");
  try {
    flushLine(stdout, devkit::issueApiKey(args[1], appKey));
  } catch (const std::invalid_argument& e) {
    return fail(std::string("TOVRA_APP_KEY: ") + e.what());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << usage;
    // Asking for help succeeds with 0, while giving no command at all counts as wrong use.
    return args.empty() ? 2 : 0;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  try {
    if (command == "serve") return serve(args);
    if (command == "issue-key") return issueKey(args);
    // flushLine returns nothing, so the comma operator supplies the exit status 0. With surplus
    // arguments the condition fails and control reaches the usage text below.
    if (command == "new-app-key" && args.empty()) return flushLine(stdout, devkit::makeAppKey()), 0;
    if (command == "new-token" && args.empty()) return flushLine(stdout, devkit::makeToken()), 0;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  std::cerr << usage;
  return 2;
}
