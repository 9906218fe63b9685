#include "hosts/win32/job_methods.hpp"

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/printing/channel_error.hpp"
#include "hosts/common/host_arguments.hpp"
#include "hosts/win32/spooler.hpp"
#include "hosts/win32/spooler_status.hpp"

namespace tovra::hosts::win32 {

using printing::ChannelError;
using printing::ChannelList;
using printing::ChannelMap;
using printing::ChannelValue;

namespace {

ChannelError notFound(std::int64_t id) {
  return ChannelError("not-found", fmt::format("Job {} not found", id));
}

DWORD jobIdArgument(ChannelValue& args) {
  const auto id = argument<std::int64_t>(argumentMap(args), "jobId", "a whole number");
  // The spooler's job ids are 32-bit and never 0: another number names no job.
  if (id <= 0 || id > static_cast<std::int64_t>(MAXDWORD)) throw notFound(id);
  return static_cast<DWORD>(id);
}

std::string now() {
  return isoTime(std::chrono::system_clock::now());
}

// Fills `buffer` by a spooler call that tells the size it needs; the system's error, or 0.
template <typename Call>
DWORD fetchInfo(std::vector<BYTE>& buffer, Call call) {
  // The answer may grow between the call that measures it and the one that reads it.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD needed = 0;
    if (call(buffer.empty() ? nullptr : buffer.data(), static_cast<DWORD>(buffer.size()), &needed))
      return 0;
    const DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) return error;
    buffer.resize(needed);
  }
  return ERROR_INSUFFICIENT_BUFFER;
}

// The printer's state from its PRINTER_INFO_2.
ChannelMap printerState(const Printer& printer) {
  std::vector<BYTE> buffer;
  const DWORD error = fetchInfo(buffer, [&](BYTE* data, DWORD size, DWORD* needed) {
    return GetPrinterW(printer.handle(), 2, data, size, needed);
  });
  if (error) throwSpoolerError("spooler-error", error);
  if (buffer.size() < sizeof(PRINTER_INFO_2W))
    throwSpoolerError("spooler-error", ERROR_INVALID_DATA);
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  return printerStatus(info->Status, info->Attributes);
}

// Job `id` as JOB_INFO_2 of `printer` shows it; nothing when the printer has no such job.
std::optional<SpoolerJob> jobOn(const Printer& printer, DWORD id) {
  std::vector<BYTE> buffer;
  const DWORD error = fetchInfo(buffer, [&](BYTE* data, DWORD size, DWORD* needed) {
    return GetJobW(printer.handle(), id, 2, data, size, needed);
  });
  if (error == ERROR_INVALID_PARAMETER) return std::nullopt;
  if (error) throwSpoolerError("spooler-error", error);
  // Wine's spooler answers a job it does not have with success and nothing to read.
  if (buffer.size() < sizeof(JOB_INFO_2W)) return std::nullopt;
  const auto* info = reinterpret_cast<const JOB_INFO_2W*>(buffer.data());
  SpoolerJob job;
  job.id = id;
  job.printer = narrow(info->pPrinterName ? info->pPrinterName : printer.name());
  if (info->pDocument) job.name = narrow(info->pDocument);
  job.status = info->Status;
  const SYSTEMTIME& submitted = info->Submitted;
  job.createdAt = isoTime(submitted.wYear, submitted.wMonth, submitted.wDay, submitted.wHour,
                          submitted.wMinute, submitted.wSecond);
  return job;
}

struct FoundJob {
  SpoolerJob job;
  std::unique_ptr<Printer> printer;
};

// The printer `name`; nothing when the spooler no longer has it.
std::unique_ptr<Printer> openPrinter(const std::wstring& name) {
  try {
    return std::make_unique<Printer>(name);
  } catch (const ChannelError& error) {
    if (error.code() != "not-found") throw;
    return nullptr;
  }
}

// Job `id` in the spooler. GetJob needs the job's printer: a job seen before is looked for on its
// own (a job stays on its printer, and a printer that has gone took its jobs along), any other
// one on every printer in turn.
std::optional<FoundJob> findJob(const SeenJobs& seen, DWORD id) {
  if (const auto known = seen.printerOf(id)) {
    auto printer = openPrinter(wide(*known));
    if (!printer) return std::nullopt;
    auto job = jobOn(*printer, id);
    if (!job) return std::nullopt;
    return FoundJob{std::move(*job), std::move(printer)};
  }
  for (const auto& entry : enumeratePrinters()) {
    auto printer = openPrinter(entry.name);
    if (!printer) continue;
    if (auto job = jobOn(*printer, id)) return FoundJob{std::move(*job), std::move(printer)};
  }
  return std::nullopt;
}

// The state of the printer of a job that has left the spooler, when the printer is still there.
ChannelMap printerOfLeftJob(const SeenJobs& seen, DWORD id) {
  const auto name = seen.printerOf(id);
  if (auto printer = name ? openPrinter(wide(*name)) : nullptr) return printerState(*printer);
  ChannelMap unknown;
  unknown.set("state", "unknown");
  unknown.set("reasons", ChannelList{});
  unknown.set("accepting", false);
  return unknown;
}

}  // namespace

ChannelValue jobStatus(SeenJobs& seen, ChannelValue args, HostTask&) {
  const DWORD id = jobIdArgument(args);
  ChannelMap result;
  if (auto found = findJob(seen, id)) {
    result.set("job", seen.seen(found->job, now()));
    result.set("printer", printerState(*found->printer));
    return result;
  }
  auto left = seen.left(id);
  if (!left) throw notFound(id);
  result.set("job", std::move(*left));
  result.set("printer", printerOfLeftJob(seen, id));
  return result;
}

ChannelValue cancelJob(SeenJobs& seen, ChannelValue args, HostTask&) {
  const DWORD id = jobIdArgument(args);
  auto found = findJob(seen, id);
  if (!found) {
    if (!seen.left(id)) throw notFound(id);
    throw ChannelError("not-possible", fmt::format("Job {} has left the print spooler", id));
  }
  const std::string_view state = jobState(found->job.status);
  if (state == "completed" || state == "canceled")
    throw ChannelError("not-possible", fmt::format("Job {} is already {}", id, state));
  // JOB_CONTROL_DELETE is the spooler's cancel (JOB_CONTROL_CANCEL is documented as not to be
  // used); the job leaves the queue, or stops at the next page if it is printing.
  if (!SetJobW(found->printer->handle(), id, 0, nullptr, JOB_CONTROL_DELETE))
    throwSpoolerError("spooler-error");
  seen.cancelled(found->job, now());
  return true;
}

}  // namespace tovra::hosts::win32
