/*
 * Keeps, for each thread, a printer's copied destination, its info and its media for a short time.
 * printTarget asks freshPrintTarget first; on a miss it builds a KeptDestination, reads the media
 * through it and stores the result under keyOf. Targets share the destination by shared_ptr, so
 * replacing or forgetting an entry leaves one in use intact.
 */
#include "hosts/cups/print_target.hpp"

#include <map>

#include "engine/printing/channel_error.hpp"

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

KeptDestination::KeptDestination(CupsSession& session, cups_dest_t* dest) {
  if (cupsCopyDest(dest, 0, &dest_) != 1 || !dest_) {
    throw printing::ChannelError("cups-error", "Cannot copy the destination");
  }
  try {
    info_.emplace(session.info(dest_));
  } catch (...) {
    // A constructor that throws runs no destructor, so the copy is freed here.
    cupsFreeDests(1, dest_);
    throw;
  }
}

KeptDestination::~KeptDestination() {
  // Without this reset the info would outlive the destination, as members are destroyed after this
  // body.
  info_.reset();
  cupsFreeDests(1, dest_);
}

std::optional<PrintTarget> freshPrintTarget(CupsSession& session, const std::string& name) {
  auto it = kept.find(keyOf(session, name));
  if (it == kept.end() ||
      std::chrono::steady_clock::now() - it->second.fetched >= kPrintTargetLifetime)
    return std::nullopt;
  return it->second.target;
}

PrintTarget printTarget(CupsSession& session, cups_dest_t* dest, const std::string& name) {
  if (auto fresh = freshPrintTarget(session, name)) return *fresh;
  auto key = keyOf(session, name);
  // Taken before the fetch, whose duration thus counts towards the age.
  auto now = std::chrono::steady_clock::now();

  auto destination = std::make_shared<const KeptDestination>(session, dest);
  PrintTarget target{destination,
                     supportedMedia(session.http(), destination->dest(), destination->info())};
  kept.insert_or_assign(key, Kept{target, now});
  return target;
}

void forgetPrintTarget(CupsSession& session, const std::string& name) {
  kept.erase(keyOf(session, name));
}

}  // namespace tovra::hosts::cups
