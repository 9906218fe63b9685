#include "hosts/cups/host_methods.hpp"

#include <cstdlib>
#include <string_view>

#include "engine/printing/channel_error.hpp"
#include "hosts/common/host_arguments.hpp"
#include "hosts/cups/label_target.hpp"
#include "hosts/cups/media.hpp"
#include "hosts/cups/page_document.hpp"
#include "hosts/cups/picture_decoder.hpp"
#include "hosts/cups/print_target.hpp"

namespace tovra::hosts::cups {

using printing::Bytes;
using printing::ChannelError;
using printing::ChannelList;
using printing::ChannelMap;
using printing::ChannelValue;

namespace {

// One named destination, with the user's lpoptions applied. Taken from the full list:
// cupsGetNamedDest retries for a minute and more when the scheduler stalls, the list request
// keeps to the connection's timeout.
struct NamedDestination {
  Destinations all;
  cups_dest_t* dest;
};

NamedDestination namedDestination(CupsSession& session, const std::string& name) {
  auto all = session.destinations();
  auto* dest = all.find(name);
  if (!dest) throw ChannelError("not-found", "Unknown printer \"" + name + "\"");
  return {std::move(all), dest};
}

const char* option(const cups_dest_t& dest, const char* name) {
  return cupsGetOption(name, dest.num_options, dest.options);
}

void setTextOption(ChannelMap& record, const char* key, const cups_dest_t& dest, const char* name) {
  if (const char* value = option(dest, name)) record.set(key, value);
}

// The size of the default media. A destination that cannot tell (a network printer that is away)
// simply has no paper size.
void setPaperSize(ChannelMap& record, CupsSession& session, cups_dest_t& dest) {
  auto* info = cupsCopyDestInfo(session.http(), &dest);
  if (!info) return;
  DestInfo held(info);
  if (auto size = defaultMedia(session.http(), &dest, info)) {
    record.set("paperWidth", size->width);
    record.set("paperHeight", size->height);
  }
}

// The printer's state in a word; a state without one is left out.
void setState(ChannelMap& record, const cups_dest_t& dest) {
  const char* state = option(dest, "printer-state");
  if (!state) return;
  switch (std::atoi(state)) {
    case IPP_PSTATE_IDLE:
      record.set("state", "idle");
      break;
    case IPP_PSTATE_PROCESSING:
      record.set("state", "printing");
      break;
    case IPP_PSTATE_STOPPED:
      record.set("state", "stopped");
      break;
    default:
      break;
  }
}

// The reasons of the state as a list, without "none".
void setStateReasons(ChannelMap& record, const cups_dest_t& dest) {
  const char* reasons = option(dest, "printer-state-reasons");
  if (!reasons) return;
  ChannelList list;
  std::string_view rest = reasons;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    auto reason = rest.substr(0, comma);
    if (!reason.empty() && reason != "none") list.emplace_back(reason);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  record.set("stateReasons", std::move(list));
}

void setAcceptingJobs(ChannelMap& record, const cups_dest_t& dest) {
  if (const char* accepting = option(dest, "printer-is-accepting-jobs"))
    record.set("isAcceptingJobs", std::string_view(accepting) == "true");
}

ChannelMap printerRecord(CupsSession& session, cups_dest_t& dest) {
  ChannelMap record;
  record.set("name", destinationName(dest));
  record.set("isDefault", dest.is_default != 0);
  setPaperSize(record, session, dest);
  setState(record, dest);
  setStateReasons(record, dest);
  setAcceptingJobs(record, dest);
  setTextOption(record, "location", dest, "printer-location");
  setTextOption(record, "description", dest, "printer-info");
  setTextOption(record, "makeAndModel", dest, "printer-make-and-model");
  return record;
}

// The picture's and the page's buffers of this host thread, kept from one print to the next: a
// label's are a megabyte or two each, and memory fresh from the system costs more to touch
// than the page costs to lay out. Those larger than a 4 x 6 in label's at 300 dpi are given
// back.
struct PageBuffers {
  std::vector<std::uint8_t> picture;
  std::vector<std::uint8_t> page;
};
thread_local PageBuffers pageBuffers;
constexpr std::size_t kLargestKeptBuffer = 3 << 20;

void keepBuffer(std::vector<std::uint8_t>& kept, std::vector<std::uint8_t>&& used) {
  kept = used.capacity() <= kLargestKeptBuffer ? std::move(used) : std::vector<std::uint8_t>{};
  used = {};
}

// The options of a job, freed with this object.
class JobOptions {
 public:
  // `ppi` (when not 0) prints an image one pixel to one dot; the page is already prepared, so
  // nothing asks the filters to scale it.
  JobOptions(const std::string& media, int copies, int ppi) {
    count_ = cupsAddOption("media", media.c_str(), count_, &options_);
    count_ = cupsAddIntegerOption("copies", copies, count_, &options_);
    if (ppi > 0) count_ = cupsAddIntegerOption("ppi", ppi, count_, &options_);
  }
  ~JobOptions() { cupsFreeOptions(count_, options_); }
  JobOptions(const JobOptions&) = delete;
  JobOptions& operator=(const JobOptions&) = delete;

  int count() const { return count_; }
  cups_option_t* get() const { return options_; }

 private:
  int count_ = 0;
  cups_option_t* options_ = nullptr;
};

// One job on a kept destination, made, filled and committed step by step. The caller answers an
// error once its deadline passes: from then on no job may be made, and one made meanwhile is
// cancelled, so that the error is true and a retry prints only once.
class PrintJob {
 public:
  PrintJob(CupsSession& session, const PrintTarget& target, const std::string& printerName,
           HostTask& task)
      : session_(session),
        http_(session.http()),
        dest_(target.destination->dest()),
        info_(target.destination->info()),
        printerName_(printerName),
        task_(task) {}

  // Makes the job, named `name`, for pages of `media`.
  void create(const std::string& name, const std::string& media, int copies, int ppi) {
    if (!tryCreate(name, media, copies, ppi)) throw cupsError("cups-refused");
  }

  // Makes the job as create() does, but answers false when the scheduler refused it (it then
  // made none), so that the caller may try again on a destination looked up afresh.
  bool tryCreate(const std::string& name, const std::string& media, int copies, int ppi) {
    JobOptions options(media, copies, ppi);
    if (!task_.wanted()) throw task_.timeoutError();
    auto status =
        cupsCreateDestJob(http_, dest_, info_, &id_, name.c_str(), options.count(), options.get());
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE || id_ <= 0) {
      forgetPrintTarget(session_, printerName_);
      // Without an answer the job may have been made after all: that is no refusal.
      if (httpGetStatus(http_) == HTTP_STATUS_ERROR) throw cupsError("cups-refused");
      return false;
    }
    if (!task_.wanted()) withdraw();
    return true;
  }

  // Sends the image as the job's one document, in pieces.
  void sendDocument(std::string_view type, const std::string& name, const Bytes& image) {
    const std::string format(type);
    if (cupsStartDestDocument(http_, dest_, info_, id_, name.c_str(), format.c_str(), 0, nullptr,
                              1) != HTTP_STATUS_CONTINUE) {
      fail("cups-refused");
    }
    constexpr std::size_t kChunk = 256 * 1024;
    for (std::size_t offset = 0; offset < image.size(); offset += kChunk) {
      auto length = std::min(kChunk, image.size() - offset);
      auto* chunk = reinterpret_cast<const char*>(image.data() + offset);
      if (cupsWriteRequestData(http_, chunk, length) != HTTP_STATUS_CONTINUE) fail("cups-error");
    }
    if (cupsFinishDestDocument(http_, dest_, info_) > IPP_STATUS_OK_EVENTS_COMPLETE) {
      fail("cups-refused");
    }
  }

  // Commits the job as the answer; a caller that has given up by now has it cancelled.
  void complete() {
    if (!task_.finish()) withdraw();
  }

  int id() const { return id_; }

 private:
  [[noreturn]] void withdraw() {
    cupsCancelDestJob(http_, dest_, id_);
    throw task_.timeoutError();
  }

  [[noreturn]] void fail(std::string_view code) {
    // Keep the error of the failed step, not that of the cancel.
    auto error = cupsError(code, id_);
    cupsCancelDestJob(http_, dest_, id_);
    forgetPrintTarget(session_, printerName_);
    throw error;
  }

  CupsSession& session_;
  http_t* http_;
  cups_dest_t* dest_;
  cups_dinfo_t* info_;
  const std::string& printerName_;
  HostTask& task_;
  int id_ = 0;
};

}  // namespace

ChannelValue listPrinters(CupsSession& session, ChannelValue, HostTask&) {
  auto dests = session.destinations();
  ChannelList records;
  records.reserve(dests.count());
  for (auto& dest : dests)
    records.emplace_back(printerRecord(session, dest));
  return records;
}

ChannelValue listPaperSizes(CupsSession& session, ChannelValue args, HostTask&) {
  auto& map = argumentMap(args);
  auto dest = namedDestination(session, argument<std::string>(map, "printerName", "a string"));
  auto info = session.info(dest.dest);
  ChannelList records;
  for (const auto& size : supportedMedia(session.http(), dest.dest, info.get())) {
    ChannelMap record;
    record.set("name", displayName(size));
    record.set("width", size.width);
    record.set("height", size.height);
    record.set("media", size.media);
    record.set("borderless", size.borderless);
    records.emplace_back(std::move(record));
  }
  return records;
}

// Prints `print.image` on `target` as one job of `print.copies` copies. When `mayBeRefused`, a
// job the scheduler refuses makes the answer empty (it made none) instead of an error.
std::optional<ChannelValue> printPage(CupsSession& session, const PrintTarget& target,
                                      const PrintArguments& print,
                                      const printing::LabelOptions& options, HostTask& task,
                                      bool mayBeRefused) {
  const auto label =
      labelTarget(session.http(), target.destination->dest(), target.destination->info(),
                  target.media, print.width, print.height);
  // One page for the whole job: copies repeat it. The picture is let go (to the thread's
  // buffers) once the page is made, and the page once the document is.
  auto picture = decodePicture(print.image, std::move(pageBuffers.picture));
  auto page = printing::labelPage(picture, label.geometry, options, std::move(pageBuffers.page));
  keepBuffer(pageBuffers.picture, std::move(picture.samples));
  const bool raster = label.takesRaster && page.oneBit;
  const auto document =
      raster ? rasterDocument(page, label.geometry, print.copies) : pngDocument(page);
  keepBuffer(pageBuffers.page, std::move(page.grey));
  const int ppi = raster ? 0 : label.geometry.xDpi;
  PrintJob job(session, target, print.printerName, task);
  if (!mayBeRefused) {
    job.create(print.jobName, label.media, print.copies, ppi);
  } else if (!job.tryCreate(print.jobName, label.media, print.copies, ppi)) {
    return std::nullopt;
  }
  job.sendDocument(raster ? "application/vnd.cups-raster" : "image/png", print.jobName, document);
  job.complete();
  auto result = printResult(job.id(), print.printerName);
  addLabelResult(result, page, label.geometry);
  return result;
}

ChannelValue printImage(CupsSession& session, ChannelValue args, HostTask& task) {
  const PrintArguments print = printArguments(argumentMap(args));
  const auto options = labelOptions(argumentMap(args));
  // A destination this thread kept from a job moments ago is printed to without looking it up:
  // the lookup asks the scheduler for every destination and reads the lpoptions files, the
  // dearest step of a label. When the scheduler refuses the job there (the queue went away, or
  // stopped accepting), the print takes the road below, so that it fails as it would have; its
  // page is made afresh for the destination found there. The image is decoded after the
  // printer is known (an unknown printer is the first failure to tell).
  if (auto kept = freshPrintTarget(session, print.printerName)) {
    if (auto result = printPage(session, *kept, print, options, task, true))
      return std::move(*result);
  }
  auto named = namedDestination(session, print.printerName);
  // The job goes to the kept destination that the info was made from.
  const auto target = printTarget(session, named.dest, print.printerName);
  return *printPage(session, target, print, options, task, false);
}

ChannelValue makeDefault(CupsSession& session, ChannelValue args, HostTask&) {
  auto& map = argumentMap(args);
  const auto& name = argument<std::string>(map, "printerName", "a string");
  // The same per-user default that `lpoptions -d` writes: the lpoptions file of the user (of the
  // system for root), not the scheduler's own default.
  auto dests = session.destinations();
  auto* chosen = dests.find(name);
  if (!chosen) throw ChannelError("not-found", "Unknown printer \"" + name + "\"");
  for (auto& dest : dests)
    dest.is_default = &dest == chosen;
  if (cupsSetDests2(session.http(), dests.count(), dests.data()) != 0)
    throw cupsError("cups-error");
  return true;
}

}  // namespace tovra::hosts::cups
