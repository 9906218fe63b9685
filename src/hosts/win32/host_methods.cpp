#include "hosts/win32/host_methods.hpp"

#include <algorithm>
#include <cstring>
#include <variant>

#include "engine/printing/channel_error.hpp"
#include "hosts/common/host_arguments.hpp"
#include "hosts/win32/image_decoder.hpp"
#include "hosts/win32/paper.hpp"
#include "hosts/win32/spooler.hpp"
#include "hosts/win32/spooler_status.hpp"

namespace tovra::hosts::win32 {

using printing::ChannelError;
using printing::ChannelList;
using printing::ChannelMap;
using printing::ChannelValue;

namespace {

const DEVMODEW* modeIn(const std::vector<BYTE>& buffer) {
  if (buffer.size() < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return nullptr;
  return reinterpret_cast<const DEVMODEW*>(buffer.data());
}

void setState(ChannelMap& record, DWORD status) {
  record.set("state", printerStopped(status) ? "stopped"
                      : printerBusy(status)  ? "printing"
                                             : "idle");
  record.set("stateReasons", printerReasons(status));
  record.set("isAcceptingJobs", (status & PRINTER_STATUS_PENDING_DELETION) == 0);
}

ChannelMap printerRecord(const PrinterEntry& printer,
                         const std::optional<std::wstring>& byDefault) {
  ChannelMap record;
  record.set("name", narrow(printer.name));
  record.set("isDefault", byDefault && *byDefault == printer.name);
  // The size of the default paper. A printer whose driver cannot tell has no paper size.
  try {
    std::optional<std::vector<BYTE>> mode = printer.mode;
    // The enumeration may come without a DEVMODE. The printer is then opened to ask for one, which
    // may throw and end in the catch below.
    if (!mode) mode = Printer(printer.name).defaultMode();
    if (const auto* devmode = modeIn(*mode)) {
      // The sides are set after the last spooler call, so a failure leaves a record with neither
      // of them and the other fields still follow.
      if (auto paper = paperOfMode(*devmode, paperSizes(printer.name, printer.port))) {
        record.set("paperWidth", paper->width);
        record.set("paperHeight", paper->height);
      }
    }
  } catch (const ChannelError&) {
  }
  setState(record, printer.status);
  if (printer.location) record.set("location", narrow(*printer.location));
  if (printer.comment) record.set("description", narrow(*printer.comment));
  if (printer.driver) record.set("makeAndModel", narrow(*printer.driver));
  if (printer.port) record.set("port", narrow(*printer.port));
  return record;
}

// The port of a printer, for DeviceCapabilitiesW.
std::optional<std::wstring> portOf(const std::wstring& name) {
  // The list is a temporary of this loop, so the port can be moved out of it. A printer that is
  // not in the list has no port, and paperSizes() then passes null.
  for (auto& printer : enumeratePrinters())
    if (printer.name == name) return std::move(printer.port);
  return std::nullopt;
}

// A device context of the printer with `mode`; deleted when it goes.
class PrinterDc {
 public:
  PrinterDc(const std::wstring& printer, const std::vector<BYTE>& mode)
      : dc_(CreateDCW(L"WINSPOOL", printer.c_str(), nullptr,
                      reinterpret_cast<const DEVMODEW*>(mode.data()))) {
    // Throwing here means that a living PrinterDc holds a real context, so the destructor needs no
    // null check.
    if (!dc_) throwSpoolerError("spooler-refused");
  }
  ~PrinterDc() {
    // Abort first, while the context still exists. This is what withdraws a half-drawn job when
    // printImage() throws.
    if (started_) AbortDoc(dc_);
    DeleteDC(dc_);
  }
  PrinterDc(const PrinterDc&) = delete;
  PrinterDc& operator=(const PrinterDc&) = delete;

  HDC get() const { return dc_; }
  // A document is open: it is aborted unless end() closed it.
  void started() { started_ = true; }
  bool end() {
    // Cleared before EndDoc, so the destructor does not abort a document that was already ended,
    // whatever EndDoc returns.
    started_ = false;
    return EndDoc(dc_) > 0;
  }

 private:
  HDC dc_;
  bool started_ = false;
};

// The page for `pixels` in the device's own dots: its printable area (the device context's
// origin is that area's corner, PHYSICALOFFSETX/Y from the paper's) at its resolution
// (LOGPIXELSX), so that one pixel of the prepared page is one dot. A monochrome device with a
// label-sized paper gets black and white.
printing::LabelPage preparePage(HDC dc, const Pixels& pixels, const printing::LabelOptions& options,
                                int& dpi) {
  const int areaWidth = GetDeviceCaps(dc, HORZRES);
  const int areaHeight = GetDeviceCaps(dc, VERTRES);
  dpi = GetDeviceCaps(dc, LOGPIXELSX);
  if (areaWidth <= 0 || areaHeight <= 0 || dpi <= 0)
    throwSpoolerError("spooler-error", ERROR_INVALID_DATA);
  const bool monochrome = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) == 1;
  const double paperMillimetres = GetDeviceCaps(dc, PHYSICALWIDTH) * 25.4 / dpi;
  printing::Picture picture{pixels.width, pixels.height, 3, {}};
  picture.samples.resize(std::size_t{pixels.width} * pixels.height * 3);
  for (std::size_t i = 0, n = std::size_t{pixels.width} * pixels.height; i < n; ++i) {
    picture.samples[i * 3] = pixels.bgrx[i * 4 + 2];
    picture.samples[i * 3 + 1] = pixels.bgrx[i * 4 + 1];
    picture.samples[i * 3 + 2] = pixels.bgrx[i * 4];
  }
  return printing::labelPage(
      picture, {static_cast<std::size_t>(areaWidth), static_cast<std::size_t>(areaHeight)}, dpi,
      monochrome && paperMillimetres <= 108.0, options);
}

// Draws the prepared page dot for dot from the printable area's corner.
void drawPage(HDC dc, const printing::LabelPage& page, const std::vector<std::uint8_t>& bgrx) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(page.size.width);
  info.bmiHeader.biHeight = -static_cast<LONG>(page.size.height);  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetStretchBltMode(dc, COLORONCOLOR);
  const int width = static_cast<int>(page.size.width);
  const int height = static_cast<int>(page.size.height);
  if (StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, bgrx.data(), &info,
                    DIB_RGB_COLORS, SRCCOPY) == 0)
    throwSpoolerError("spooler-error");
}

// The printer's own settings with the paper, the copies and the orientation of the page, as the
// driver takes them, and how often the page is drawn.
struct JobSettings {
  std::vector<BYTE> mode;
  int pages = 1;
};

JobSettings jobSettings(const Printer& printer, const PrintArguments& print) {
  auto mode = printer.defaultMode();
  auto* devmode = reinterpret_cast<DEVMODEW*>(mode.data());
  const auto paper =
      paperForPage(paperSizes(printer.name(), portOf(printer.name())), print.width, print.height);
  devmode->dmFields &= ~static_cast<DWORD>(DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH);
  if (const auto* listed = std::get_if<Paper>(&paper)) {
    devmode->dmPaperSize = listed->id;
    devmode->dmFields |= DM_PAPERSIZE;
  } else {
    const auto& custom = std::get<CustomPaper>(paper);
    devmode->dmPaperSize = 0;
    devmode->dmPaperWidth = custom.width;
    devmode->dmPaperLength = custom.length;
    devmode->dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
  }
  devmode->dmOrientation = DMORIENT_PORTRAIT;
  devmode->dmCopies = static_cast<short>(std::min(print.copies, 32767));
  devmode->dmFields |= DM_ORIENTATION | DM_COPIES;
  printer.validate(mode);
  devmode = reinterpret_cast<DEVMODEW*>(mode.data());
  // A driver that keeps no copies of its own gets the page as often as asked.
  const bool driverCopies = (devmode->dmFields & DM_COPIES) && devmode->dmCopies == print.copies;
  return {std::move(mode), driverCopies ? 1 : print.copies};
}

// Spools the document named `jobName`, its page drawn `job.pages` times, and returns the job's
// number. The caller answers an error once its deadline passes: from then on no job may be made,
// and one made meanwhile is deleted, so that the error is true and a retry prints only once.
struct Spooled {
  int jobId = 0;
  printing::LabelPage page;
  int dpi = 0;
};

Spooled spool(const Printer& printer, const JobSettings& job, const Pixels& pixels,
              const std::string& jobName, const printing::LabelOptions& options, HostTask& task) {
  if (!task.wanted()) throw task.timeoutError();
  PrinterDc dc(printer.name(), job.mode);
  const std::wstring docName = wide(jobName);
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = docName.c_str();
  const int jobId = StartDocW(dc.get(), &doc);
  if (jobId <= 0) throwSpoolerError("spooler-refused");
  dc.started();
  // One page for the whole job, drawn as often as the copies need.
  Spooled spooled{jobId, {}, 0};
  spooled.page = preparePage(dc.get(), pixels, options, spooled.dpi);
  std::vector<std::uint8_t> bgrx(spooled.page.grey.size() * 4);
  for (std::size_t i = 0; i < spooled.page.grey.size(); ++i)
    std::fill_n(bgrx.begin() + i * 4, 3, spooled.page.grey[i]);
  for (int page = 0; page < job.pages; ++page) {
    if (!task.wanted()) throw task.timeoutError();
    if (StartPage(dc.get()) <= 0) throwSpoolerError("spooler-error");
    drawPage(dc.get(), spooled.page, bgrx);
    if (EndPage(dc.get()) <= 0) throwSpoolerError("spooler-error");
  }
  // Until the document is closed it is aborted on the way out, and never reaches the printer.
  if (!task.wanted()) throw task.timeoutError();
  if (!dc.end()) throwSpoolerError("spooler-error");
  if (!task.finish()) {
    SetJobW(printer.handle(), static_cast<DWORD>(jobId), 0, nullptr, JOB_CONTROL_DELETE);
    throw task.timeoutError();
  }
  return spooled;
}

}  // namespace

ChannelValue listPrinters(ChannelValue, HostTask&) {
  // Read once, so that all records are compared with the same default.
  const auto byDefault = defaultPrinter();
  ChannelList records;
  for (const auto& printer : enumeratePrinters())
    records.emplace_back(printerRecord(printer, byDefault));
  return records;
}

ChannelValue listPaperSizes(ChannelValue args, HostTask&) {
  auto& map = argumentMap(args);
  const auto name = wide(argument<std::string>(map, "printerName", "a string"));
  // Opening the printer tells an unknown name from a driver without paper sizes.
  Printer printer(name);
  ChannelList records;
  for (const auto& paper : paperSizes(name, portOf(name))) {
    ChannelMap record;
    record.set("name", paper.name);
    record.set("width", paper.width);
    record.set("height", paper.height);
    record.set("media", std::to_string(paper.id));
    record.set("borderless", false);
    records.emplace_back(std::move(record));
  }
  return records;
}

ChannelValue printImage(SeenJobs& seen, ChannelValue args, HostTask& task) {
  const PrintArguments print = printArguments(argumentMap(args));
  const auto name = wide(print.printerName);
  Printer printer(name);
  const JobSettings job = jobSettings(printer, print);

  ComApartment com;
  const Pixels pixels = decodeImage(print.image);

  const auto spooled =
      spool(printer, job, pixels, print.jobName, labelOptions(argumentMap(args)), task);
  seen.submitted(spooled.jobId, print.printerName, print.jobName,
                 isoTime(std::chrono::system_clock::now()));
  auto result = printResult(spooled.jobId, print.printerName);
  addLabelResult(result, spooled.page, {.xDpi = spooled.dpi, .yDpi = spooled.dpi});
  return result;
}

ChannelValue makeDefault(ChannelValue args, HostTask&) {
  auto& map = argumentMap(args);
  const auto name = wide(argument<std::string>(map, "printerName", "a string"));
  // Turns an unknown name into "not-found" before the default is touched.
  Printer printer(name);
  if (!SetDefaultPrinterW(name.c_str())) throwSpoolerError("spooler-error");
  return true;
}

}  // namespace tovra::hosts::win32
