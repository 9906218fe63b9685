/*
 * Turns the printing host's loosely typed answer into a JobStatus and answers questions about it.
 * jobStatusFrom checks only that the job and the printer are maps, so the two predicates look up
 * each field themselves and treat a missing or wrongly typed one as no match instead of failing.
 * Nothing here keeps state between calls; each function works from its arguments alone.
 */
#include "engine/printing/job_status.hpp"

#include <array>
#include <string>

#include "engine/printing/channel_error.hpp"

namespace tovra::printing {
namespace {

// Null both for a missing key and for a value that is not a string, so callers need one check. The
// pointer refers into the map and lasts no longer than its entry.
const std::string* text(const ChannelMap& map, std::string_view key) {
  const auto* value = map.find(key);
  return value ? value->get<std::string>() : nullptr;
}

// A reason without its severity suffix: "media-empty-error" reads "media-empty".
std::string_view plainReason(std::string_view reason) {
  // At most one suffix goes, and only at the end: "offline-report" loses 7 of its 14 characters
  // and leaves "offline".
  for (std::string_view suffix : {"-error", "-warning", "-report"}) {
    if (reason.ends_with(suffix)) return reason.substr(0, reason.size() - suffix.size());
  }
  return reason;
}

constexpr std::array<std::string_view, 13> kAttentionReasons = {"media-empty",
                                                                "media-jam",
                                                                "media-needed",
                                                                "paused",
                                                                "offline",
                                                                "door-open",
                                                                "cover-open",
                                                                "toner-empty",
                                                                "marker-supply-empty",
                                                                "input-tray-missing",
                                                                "output-area-full",
                                                                "output-tray-missing",
                                                                "interlock-open"};

}  // namespace

bool jobHasEnded(const JobStatus& status) {
  const auto* state = text(status.job, "state");
  return state && (*state == "completed" || *state == "canceled" || *state == "aborted" ||
                   *state == "unknown");
}

bool needsAttention(const JobStatus& status) {
  if (const auto* state = text(status.job, "state"); state && *state == "stopped") return true;
  if (const auto* state = text(status.printer, "state"); state && *state == "stopped") return true;
  const auto* reasons = status.printer.find("reasons");
  const auto* list = reasons ? reasons->get<ChannelList>() : nullptr;
  if (!list) return false;
  for (const auto& reason : *list) {
    const auto* word = reason.get<std::string>();
    // An entry that is not a string is passed over, so the reasons after it still count.
    if (!word) continue;
    const auto plain = plainReason(*word);
    for (auto attention : kAttentionReasons) {
      if (plain == attention) return true;
    }
  }
  return false;
}

ChannelMap withoutName(const ChannelMap& job) {
  ChannelMap shown;
  for (const auto& [key, value] : job) {
    if (key != "name") shown.set(key, value);
  }
  return shown;
}

JobStatus jobStatusFrom(ChannelValue answer) {
  auto* map = answer.get<ChannelMap>();
  auto* job = map ? map->find("job") : nullptr;
  auto* printer = map ? map->find("printer") : nullptr;
  // Both parts are checked before anything is moved, so the throw below can still read the
  // answer's type and the moves at the end never dereference null.
  if (!job || !job->get<ChannelMap>() || !printer || !printer->get<ChannelMap>()) {
    throw UnexpectedAnswer(std::string("Unexpected answer to \"getJobStatus\": expected a map of "
                                       "\"job\" and \"printer\", got ") +
                           std::string(answer.typeName()));
  }
  return {std::move(*job->get<ChannelMap>()), std::move(*printer->get<ChannelMap>())};
}

}  // namespace tovra::printing
