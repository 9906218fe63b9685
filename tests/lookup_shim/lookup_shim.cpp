// Preloaded (LD_PRELOAD) into a process under test to make name lookups misbehave:
//
//   LOOKUP_SHIM_SLOW=NAME:MS   a lookup of NAME blocks for MS milliseconds, then answers 127.0.0.1
//   LOOKUP_SHIM_FAIL=NAME      a lookup of NAME fails at once with EAI_NONAME
//
// Every other lookup goes to the C library's getaddrinfo.
#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace {

using Getaddrinfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

Getaddrinfo real() {
  static const auto function = reinterpret_cast<Getaddrinfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return function;
}

std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
  const std::string_view name = node ? std::string_view(node) : std::string_view();
  if (!name.empty() && name == variable("LOOKUP_SHIM_FAIL")) return EAI_NONAME;

  const std::string_view slow = variable("LOOKUP_SHIM_SLOW");
  const auto colon = slow.rfind(':');
  if (!name.empty() && colon != std::string_view::npos && name == slow.substr(0, colon)) {
    const long ms = std::strtol(std::string(slow.substr(colon + 1)).c_str(), nullptr, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    addrinfo numeric{};
    if (hints) numeric = *hints;
    numeric.ai_flags |= AI_NUMERICHOST;
    numeric.ai_family = AF_INET;
    return real()("127.0.0.1", service, &numeric, result);
  }
  return real()(node, service, hints, result);
}
