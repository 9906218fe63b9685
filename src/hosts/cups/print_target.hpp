// What a print job needs of its destination: the destination info and the media it supports.
// Fetching the info is the dearest step of a job (the scheduler sends every printer attribute),
// so each host thread keeps it for a few seconds; listings always fetch afresh.
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "hosts/cups/cups_session.hpp"
#include "hosts/cups/media.hpp"

namespace tovra::hosts::cups {

struct PrintTarget {
  std::shared_ptr<DestInfo> info;
  std::vector<MediaSize> media;
};

inline constexpr std::chrono::seconds kPrintTargetLifetime{5};

// The target of `dest` (called `name`) on the session's scheduler: this thread's kept copy while
// it is fresh, else fetched anew.
PrintTarget printTarget(CupsSession& session, cups_dest_t* dest, const std::string& name);

// Drops this thread's kept copy, after a job on it failed.
void forgetPrintTarget(CupsSession& session, const std::string& name);

}  // namespace tovra::hosts::cups
