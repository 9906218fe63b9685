#include "hosts/win32/spooler.hpp"

#include <cstdint>

#include "engine/printing/channel_error.hpp"
#include "hosts/win32/spooler_status.hpp"

namespace tovra::hosts::win32 {

// The plain mapping's bits are winspool.h's (mingw-w64's lacks JOB_STATUS_RETAINED and
// JOB_STATUS_RENDERING_LOCALLY, 0x2000 and 0x4000).
static_assert(job_bits::paused == JOB_STATUS_PAUSED && job_bits::error == JOB_STATUS_ERROR &&
              job_bits::deleting == JOB_STATUS_DELETING &&
              job_bits::spooling == JOB_STATUS_SPOOLING &&
              job_bits::printing == JOB_STATUS_PRINTING &&
              job_bits::offline == JOB_STATUS_OFFLINE &&
              job_bits::paperOut == JOB_STATUS_PAPEROUT &&
              job_bits::printed == JOB_STATUS_PRINTED && job_bits::deleted == JOB_STATUS_DELETED &&
              job_bits::blockedDevq == JOB_STATUS_BLOCKED_DEVQ &&
              job_bits::userIntervention == JOB_STATUS_USER_INTERVENTION &&
              job_bits::restart == JOB_STATUS_RESTART && job_bits::complete == JOB_STATUS_COMPLETE);
static_assert(printer_bits::paused == PRINTER_STATUS_PAUSED &&
              printer_bits::error == PRINTER_STATUS_ERROR &&
              printer_bits::pendingDeletion == PRINTER_STATUS_PENDING_DELETION &&
              printer_bits::paperJam == PRINTER_STATUS_PAPER_JAM &&
              printer_bits::paperOut == PRINTER_STATUS_PAPER_OUT &&
              printer_bits::manualFeed == PRINTER_STATUS_MANUAL_FEED &&
              printer_bits::paperProblem == PRINTER_STATUS_PAPER_PROBLEM &&
              printer_bits::offline == PRINTER_STATUS_OFFLINE &&
              printer_bits::ioActive == PRINTER_STATUS_IO_ACTIVE &&
              printer_bits::busy == PRINTER_STATUS_BUSY &&
              printer_bits::printing == PRINTER_STATUS_PRINTING &&
              printer_bits::outputBinFull == PRINTER_STATUS_OUTPUT_BIN_FULL &&
              printer_bits::notAvailable == PRINTER_STATUS_NOT_AVAILABLE &&
              printer_bits::waiting == PRINTER_STATUS_WAITING &&
              printer_bits::processing == PRINTER_STATUS_PROCESSING &&
              printer_bits::initializing == PRINTER_STATUS_INITIALIZING &&
              printer_bits::warmingUp == PRINTER_STATUS_WARMING_UP &&
              printer_bits::tonerLow == PRINTER_STATUS_TONER_LOW &&
              printer_bits::noToner == PRINTER_STATUS_NO_TONER &&
              printer_bits::userIntervention == PRINTER_STATUS_USER_INTERVENTION &&
              printer_bits::outOfMemory == PRINTER_STATUS_OUT_OF_MEMORY &&
              printer_bits::doorOpen == PRINTER_STATUS_DOOR_OPEN &&
              printer_bits::workOfflineAttribute == PRINTER_ATTRIBUTE_WORK_OFFLINE);

namespace {

using printing::ChannelError;
using printing::ChannelMap;

// Empty text counts as absent, so printerRecord() leaves the field out.
std::optional<std::wstring> text(const wchar_t* value) {
  if (!value || !*value) return std::nullopt;
  return std::wstring(value);
}

}  // namespace

void throwSpoolerError(std::string_view code, DWORD error) {
  ChannelMap details;
  // The number goes along because the text depends on the system's language.
  details.set("windowsError", static_cast<std::int64_t>(error));
  throw ChannelError(std::string(code), systemMessage(error), std::move(details));
}

Printer::Printer(const std::wstring& name) : name_(name) {
  // OpenPrinterW takes a pointer to non-const text, hence the copy.
  std::wstring mutableName = name;
  if (!OpenPrinterW(mutableName.data(), &handle_, nullptr)) {
    // Read at once, before another call can overwrite it.
    const DWORD error = GetLastError();
    handle_ = nullptr;
    if (error == ERROR_INVALID_PRINTER_NAME)
      throw ChannelError("not-found", "Unknown printer \"" + narrow(name) + "\"");
    throwSpoolerError("spooler-error", error);
  }
}

Printer::~Printer() {
  if (handle_) ClosePrinter(handle_);
}

std::vector<BYTE> Printer::defaultMode() const {
  std::wstring device = name_;
  // A mode of 0 asks for the size only. It includes the driver's private data behind the DEVMODEW,
  // for which sizeof(DEVMODEW) would be too small.
  const LONG size = DocumentPropertiesW(nullptr, handle_, device.data(), nullptr, nullptr, 0);
  if (size <= 0) throwSpoolerError("spooler-error");
  std::vector<BYTE> mode(static_cast<std::size_t>(size));
  if (DocumentPropertiesW(nullptr, handle_, device.data(), reinterpret_cast<DEVMODEW*>(mode.data()),
                          nullptr, DM_OUT_BUFFER) != IDOK)
    throwSpoolerError("spooler-error");
  return mode;
}

void Printer::validate(std::vector<BYTE>& mode) const {
  std::wstring device = name_;
  // Input and output are separate buffers, so `mode` stays as it was when the driver refuses.
  std::vector<BYTE> merged(mode.size());
  if (DocumentPropertiesW(
          nullptr, handle_, device.data(), reinterpret_cast<DEVMODEW*>(merged.data()),
          reinterpret_cast<DEVMODEW*>(mode.data()), DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK)
    throwSpoolerError("spooler-refused");
  mode = std::move(merged);
}

std::vector<PrinterEntry> enumeratePrinters() {
  constexpr DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  std::vector<BYTE> buffer;
  DWORD needed = 0;
  DWORD count = 0;
  // The list may grow between the call that measures it and the one that reads it.
  for (int attempt = 0;; ++attempt) {
    if (EnumPrintersW(flags, nullptr, 2, buffer.empty() ? nullptr : buffer.data(),
                      static_cast<DWORD>(buffer.size()), &needed, &count))
      break;
    const DWORD error = GetLastError();
    // The first call has an empty buffer and mostly serves to learn the size. Three more may
    // follow; a list that still does not fit is then an error.
    if (error != ERROR_INSUFFICIENT_BUFFER || attempt == 3)
      throwSpoolerError("spooler-error", error);
    buffer.resize(needed);
  }
  std::vector<PrinterEntry> printers;
  printers.reserve(count);
  const auto* infos = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const auto& info = infos[i];
    if (!info.pPrinterName) continue;
    PrinterEntry entry;
    entry.name = info.pPrinterName;
    entry.location = text(info.pLocation);
    entry.comment = text(info.pComment);
    entry.driver = text(info.pDriverName);
    entry.port = text(info.pPortName);
    entry.status = info.Status;
    if (info.pDevMode) {
      const auto* bytes = reinterpret_cast<const BYTE*>(info.pDevMode);
      // The DEVMODE lies in `buffer`, which goes with this function, so its bytes are copied:
      // dmSize covers the public part, dmDriverExtra the driver's own data behind it.
      entry.mode.emplace(bytes, bytes + info.pDevMode->dmSize + info.pDevMode->dmDriverExtra);
    }
    printers.push_back(std::move(entry));
  }
  return printers;
}

std::optional<std::wstring> defaultPrinter() {
  DWORD size = 0;
  // Gives the length with the terminator: "Office" gives 7, cut back to 6 below. A size of 0 is
  // taken as no default printer.
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return std::nullopt;
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return std::nullopt;
  name.resize(wcsnlen(name.c_str(), name.size()));
  if (name.empty()) return std::nullopt;
  return name;
}

std::vector<Paper> paperSizes(const std::wstring& printer,
                              const std::optional<std::wstring>& port) {
  const wchar_t* device = printer.c_str();
  const wchar_t* portName = port ? port->c_str() : nullptr;
  const int count = DeviceCapabilitiesW(device, portName, DC_PAPERS, nullptr, nullptr);
  if (count < 0) throwSpoolerError("spooler-error");
  if (count == 0) return {};
  std::vector<WORD> ids(static_cast<std::size_t>(count));
  std::vector<POINT> sizes(static_cast<std::size_t>(count));
  // Each name takes 64 characters, with no terminator when it fills them.
  std::vector<wchar_t> names(static_cast<std::size_t>(count) * 64, L'\0');
  // The three arrays belong together by index, so a count that changed between the calls is an
  // error; otherwise ids, sizes and names could be mismatched.
  if (DeviceCapabilitiesW(device, portName, DC_PAPERS, reinterpret_cast<LPWSTR>(ids.data()),
                          nullptr) != count ||
      DeviceCapabilitiesW(device, portName, DC_PAPERSIZE, reinterpret_cast<LPWSTR>(sizes.data()),
                          nullptr) != count ||
      DeviceCapabilitiesW(device, portName, DC_PAPERNAMES, names.data(), nullptr) != count)
    throwSpoolerError("spooler-error");
  std::vector<Paper> papers;
  papers.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const wchar_t* name = names.data() + i * 64;
    // Sides come in tenths of a millimetre: 2100 x 2970 gives 210 x 297.
    papers.push_back({static_cast<short>(ids[i]),
                      narrow(std::wstring_view(name, wcsnlen(name, 64))), sizes[i].x / 10.0,
                      sizes[i].y / 10.0});
  }
  return papers;
}

std::optional<Paper> paperOfMode(const DEVMODEW& mode, const std::vector<Paper>& papers) {
  // Explicit sides win over the paper id and need no list: 1000 x 1500 gives 100 x 150 mm, with id
  // 0 and no name.
  if ((mode.dmFields & DM_PAPERWIDTH) && (mode.dmFields & DM_PAPERLENGTH) &&
      mode.dmPaperWidth > 0 && mode.dmPaperLength > 0)
    return Paper{0, {}, mode.dmPaperWidth / 10.0, mode.dmPaperLength / 10.0};
  if (mode.dmFields & DM_PAPERSIZE) {
    // An id that is not among `papers` leaves the size unknown.
    for (const auto& paper : papers)
      if (paper.id == mode.dmPaperSize) return paper;
  }
  return std::nullopt;
}

}  // namespace tovra::hosts::win32
