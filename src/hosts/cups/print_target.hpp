// What a print job needs of its destination: the destination info and the media it supports.
// Fetching the info is the dearest step of a job (the scheduler sends every printer attribute),
// so each host thread keeps it for a few seconds; listings always fetch afresh.
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/cups/cups_session.hpp"
#include "hosts/cups/media.hpp"

namespace tovra::hosts::cups {

// A copy of a destination with its info. libcups's info keeps pointers into the destination it
// was made from (its URI), so the two are kept, and freed, together.
class KeptDestination {
 public:
  // Copies `dest` and fetches its info through `session`.
  KeptDestination(CupsSession& session, cups_dest_t* dest);
  ~KeptDestination();
  KeptDestination(const KeptDestination&) = delete;
  KeptDestination& operator=(const KeptDestination&) = delete;

  cups_dest_t* dest() const { return dest_; }
  cups_dinfo_t* info() const { return info_->get(); }

 private:
  cups_dest_t* dest_ = nullptr;
  std::optional<DestInfo> info_;
};

struct PrintTarget {
  std::shared_ptr<const KeptDestination> destination;
  std::vector<MediaSize> media;
};

inline constexpr std::chrono::seconds kPrintTargetLifetime{5};

// The target of `dest` (called `name`) on the session's scheduler: this thread's kept copy while
// it is fresh, else copied and fetched anew. Jobs use the target's own destination, which lives
// as long as the target.
PrintTarget printTarget(CupsSession& session, cups_dest_t* dest, const std::string& name);

// This thread's kept target of `name` while it is fresh, without asking the scheduler.
std::optional<PrintTarget> freshPrintTarget(CupsSession& session, const std::string& name);

// Drops this thread's kept copy, after a job on it failed.
void forgetPrintTarget(CupsSession& session, const std::string& name);

}  // namespace tovra::hosts::cups
