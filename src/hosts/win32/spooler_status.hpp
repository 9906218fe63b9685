// The states of the Windows spooler's jobs and printers in the API's words: the status bits of
// JOB_INFO_2 and PRINTER_INFO_2 become the job states, printer states and state reasons that the
// CUPS host reports from IPP. Plain code without the Windows headers, so that the mapping can be
// checked on any system; the bits carry winspool.h's values (spooler.cpp checks them).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/printing/channel_value.hpp"

namespace tovra::hosts::win32 {

// JOB_INFO_2's Status (JOB_STATUS_...).
namespace job_bits {
inline constexpr std::uint32_t paused = 0x1;
inline constexpr std::uint32_t error = 0x2;
inline constexpr std::uint32_t deleting = 0x4;
inline constexpr std::uint32_t spooling = 0x8;
inline constexpr std::uint32_t printing = 0x10;
inline constexpr std::uint32_t offline = 0x20;
inline constexpr std::uint32_t paperOut = 0x40;
inline constexpr std::uint32_t printed = 0x80;
inline constexpr std::uint32_t deleted = 0x100;
inline constexpr std::uint32_t blockedDevq = 0x200;
inline constexpr std::uint32_t userIntervention = 0x400;
inline constexpr std::uint32_t restart = 0x800;
inline constexpr std::uint32_t complete = 0x1000;
inline constexpr std::uint32_t retained = 0x2000;
inline constexpr std::uint32_t renderingLocally = 0x4000;
}  // namespace job_bits

// PRINTER_INFO_2's Status (PRINTER_STATUS_...) and the one attribute that matters here.
namespace printer_bits {
inline constexpr std::uint32_t paused = 0x1;
inline constexpr std::uint32_t error = 0x2;
inline constexpr std::uint32_t pendingDeletion = 0x4;
inline constexpr std::uint32_t paperJam = 0x8;
inline constexpr std::uint32_t paperOut = 0x10;
inline constexpr std::uint32_t manualFeed = 0x20;
inline constexpr std::uint32_t paperProblem = 0x40;
inline constexpr std::uint32_t offline = 0x80;
inline constexpr std::uint32_t ioActive = 0x100;
inline constexpr std::uint32_t busy = 0x200;
inline constexpr std::uint32_t printing = 0x400;
inline constexpr std::uint32_t outputBinFull = 0x800;
inline constexpr std::uint32_t notAvailable = 0x1000;
inline constexpr std::uint32_t waiting = 0x2000;
inline constexpr std::uint32_t processing = 0x4000;
inline constexpr std::uint32_t initializing = 0x8000;
inline constexpr std::uint32_t warmingUp = 0x10000;
inline constexpr std::uint32_t tonerLow = 0x20000;
inline constexpr std::uint32_t noToner = 0x40000;
inline constexpr std::uint32_t userIntervention = 0x100000;
inline constexpr std::uint32_t outOfMemory = 0x200000;
inline constexpr std::uint32_t doorOpen = 0x400000;
// PRINTER_INFO_2's Attributes: "Use Printer Offline".
inline constexpr std::uint32_t workOfflineAttribute = 0x400;
}  // namespace printer_bits

// A job as JOB_INFO_2 shows it.
struct SpoolerJob {
  std::int64_t id = 0;
  std::string printer;
  std::optional<std::string> name;
  std::uint32_t status = 0;
  // Submitted, ISO 8601 in UTC.
  std::optional<std::string> createdAt;
};

// The job state of `status`: "completed" once printed, "canceled" while deleted, "aborted" when
// the driver cannot print it, "stopped" when it waits for a person (error, offline, out of paper),
// "held" when paused, "processing" while it prints, else "pending".
const char* jobState(std::uint32_t status);

// {"id", "printer", "name"?, "state", "reasons", "createdAt"?, "completedAt"?}; `completedAt`
// only for a job that has ended.
printing::ChannelMap jobRecord(const SpoolerJob& job,
                               const std::optional<std::string>& completedAt);

// Whether the printer's state is "stopped" (paused, in error, offline, out of paper, ...) or
// "processing"; and its reasons by the names IPP gives them, each once.
bool printerStopped(std::uint32_t status);
bool printerBusy(std::uint32_t status);
printing::ChannelList printerReasons(std::uint32_t status);

// {"state": "idle" | "processing" | "stopped", "reasons", "accepting"} of a printer; one marked
// "Use Printer Offline" reads stopped with "offline-report".
printing::ChannelMap printerStatus(std::uint32_t status, std::uint32_t attributes);

// A SYSTEMTIME's fields (UTC) in ISO 8601; nothing for a year of 0 (no time).
std::optional<std::string> isoTime(int year, int month, int day, int hour, int minute, int second);
std::string isoTime(std::chrono::system_clock::time_point time);

}  // namespace tovra::hosts::win32
