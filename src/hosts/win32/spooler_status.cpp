#include "hosts/win32/spooler_status.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace tovra::hosts::win32 {

using printing::ChannelList;
using printing::ChannelMap;
using printing::ChannelValue;

namespace {

void addOnce(ChannelList& list, std::string_view word) {
  ChannelValue value{std::string(word)};
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

// The job's bits by the job state reasons of IPP.
constexpr std::pair<std::uint32_t, std::string_view> kJobReasons[] = {
    {job_bits::spooling, "job-incoming"},
    {job_bits::renderingLocally, "job-transforming"},
    {job_bits::printing, "job-printing"},
    {job_bits::complete, "queued-in-device"},
    {job_bits::paused, "job-hold-until-specified"},
    {job_bits::error, "printer-stopped"},
    {job_bits::offline, "printer-stopped"},
    {job_bits::paperOut, "printer-stopped"},
    {job_bits::userIntervention, "printer-stopped"},
    {job_bits::blockedDevq, "document-format-error"},
    {job_bits::deleting, "processing-to-stop-point"},
    {job_bits::printed, "job-completed-successfully"},
};

// The printer's bits by the printer state reasons of IPP.
constexpr std::pair<std::uint32_t, std::string_view> kPrinterReasons[] = {
    {printer_bits::paused, "paused"},
    {printer_bits::error, "other"},
    {printer_bits::offline, "offline-report"},
    {printer_bits::paperJam, "media-jam"},
    {printer_bits::paperOut, "media-empty"},
    {printer_bits::paperProblem, "media-needed"},
    {printer_bits::outputBinFull, "output-area-full"},
    {printer_bits::tonerLow, "toner-low"},
    {printer_bits::noToner, "toner-empty"},
    {printer_bits::doorOpen, "door-open"},
    {printer_bits::outOfMemory, "other"},
    {printer_bits::userIntervention, "other"},
};

}  // namespace

const char* jobState(std::uint32_t status) {
  using namespace job_bits;
  // A printed job is deleted afterwards unless the spooler keeps it: printed wins over deleting.
  if (status & printed) return "completed";
  if (status & (deleting | deleted)) return "canceled";
  if (status & blockedDevq) return "aborted";
  if (status & (error | offline | paperOut | userIntervention)) return "stopped";
  if (status & paused) return "held";
  // A job still spooling may wait behind others or a paused printer: it has not begun to print.
  if (status & (printing | renderingLocally | complete)) return "processing";
  return "pending";
}

ChannelMap jobRecord(const SpoolerJob& job, const std::optional<std::string>& completedAt) {
  const std::string_view state = jobState(job.status);
  ChannelList reasons;
  for (const auto& [bit, reason] : kJobReasons) {
    if (job.status & bit) addOnce(reasons, reason);
  }
  if (reasons.empty() && state == "pending") addOnce(reasons, "job-queued");

  ChannelMap record;
  record.set("id", job.id);
  record.set("printer", job.printer);
  if (job.name) record.set("name", *job.name);
  record.set("state", std::string(state));
  record.set("reasons", std::move(reasons));
  if (job.createdAt) record.set("createdAt", *job.createdAt);
  const bool ended = state == "completed" || state == "canceled" || state == "aborted";
  if (ended && completedAt) record.set("completedAt", *completedAt);
  return record;
}

bool printerStopped(std::uint32_t status) {
  using namespace printer_bits;
  return (status & (paused | error | offline | paperJam | paperOut | notAvailable | doorOpen |
                    userIntervention)) != 0;
}

bool printerBusy(std::uint32_t status) {
  using namespace printer_bits;
  return (status & (printing | processing | busy | warmingUp | initializing)) != 0;
}

ChannelList printerReasons(std::uint32_t status) {
  ChannelList reasons;
  for (const auto& [bit, reason] : kPrinterReasons) {
    if (status & bit) addOnce(reasons, reason);
  }
  return reasons;
}

ChannelMap printerStatus(std::uint32_t status, std::uint32_t attributes) {
  const bool workOffline = (attributes & printer_bits::workOfflineAttribute) != 0;
  auto reasons = printerReasons(status);
  if (workOffline) addOnce(reasons, "offline-report");
  ChannelMap record;
  record.set("state", printerStopped(status) || workOffline ? "stopped"
                      : printerBusy(status)                 ? "processing"
                                                            : "idle");
  record.set("reasons", std::move(reasons));
  record.set("accepting", (status & printer_bits::pendingDeletion) == 0);
  return record;
}

std::optional<std::string> isoTime(int year, int month, int day, int hour, int minute, int second) {
  if (year == 0) return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, month, day, hour, minute,
                     second);
}

std::string isoTime(std::chrono::system_clock::time_point time) {
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}",
                     fmt::gmtime(std::chrono::system_clock::to_time_t(time)));
}

}  // namespace tovra::hosts::win32
