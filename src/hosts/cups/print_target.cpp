#include "hosts/cups/print_target.hpp"

#include <map>

namespace tovra::hosts::cups {
namespace {

struct Kept {
  PrintTarget target;
  std::chrono::steady_clock::time_point fetched;
};

// Per thread: libcups fills destination info lazily, so one info is never shared by threads.
thread_local std::map<std::string, Kept> kept;

std::string keyOf(CupsSession& session, const std::string& name) {
  return session.where() + "\n" + name;
}

}  // namespace

PrintTarget printTarget(CupsSession& session, cups_dest_t* dest, const std::string& name) {
  auto key = keyOf(session, name);
  auto now = std::chrono::steady_clock::now();
  auto it = kept.find(key);
  if (it != kept.end() && now - it->second.fetched < kPrintTargetLifetime) return it->second.target;

  auto info = std::make_shared<DestInfo>(session.info(dest));
  PrintTarget target{info, supportedMedia(session.http(), dest, info->get())};
  kept.insert_or_assign(key, Kept{target, now});
  return target;
}

void forgetPrintTarget(CupsSession& session, const std::string& name) {
  kept.erase(keyOf(session, name));
}

}  // namespace tovra::hosts::cups
