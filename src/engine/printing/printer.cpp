#include "engine/printing/printer.hpp"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <string_view>

#include "engine/log/console.hpp"
#include "engine/printing/channel_error.hpp"
#include "engine/printing/print_names.hpp"
#include "engine/printing/printing_channel.hpp"
#include "engine/printing/submitted_jobs.hpp"

namespace tovra::printing {
namespace {

// A map with the single entry "printerName". Built outside the coroutines: GCC rejects a braced
// list of entries inside a co_await expression.
ChannelMap printerNameArgs(std::string printerName) {
  ChannelMap args;
  args.set("printerName", std::move(printerName));
  return args;
}

ChannelMap jobIdArgs(std::int64_t jobId) {
  ChannelMap args;
  args.set("jobId", jobId);
  return args;
}

ChannelMap errorMap(ChannelValue message) {
  ChannelMap map;
  map.set("status", "error");
  map.set("message", std::move(message));
  return map;
}

// The console line of a host error: the message between single quotes, null when absent.
void logHostError(std::string_view prefix, const ChannelError& error) {
  std::string text(prefix);
  text += "'";
  text += error.message() ? std::string_view(*error.message()) : std::string_view("null");
  text += "'.";
  log::line(text);
}

[[noreturn]] void unexpected(std::string_view method, std::string_view wanted,
                             const ChannelValue& got) {
  throw UnexpectedAnswer("Unexpected answer to \"" + std::string(method) + "\": expected " +
                         std::string(wanted) + ", got " + std::string(got.typeName()));
}

// Requires a list whose elements are all maps; the maps are moved out in the host's order.
Records takeListOfMaps(std::string_view method, ChannelValue answer) {
  auto* list = answer.get<ChannelList>();
  if (!list) unexpected(method, "a list of maps", answer);
  Records records;
  records.reserve(list->size());
  for (auto& element : *list) {
    auto* map = element.get<ChannelMap>();
    if (!map) unexpected(method, "a list of maps, an element is a", element);
    records.push_back(std::move(*map));
  }
  return records;
}

// The job name of a download print: the file name of the URL's path as written, never its query
// or fragment, where signed URLs carry their signature. A path ending in "/" names the job after
// its last folder, and a URL without a path after its host.
std::string remoteJobName(std::string_view text) {
  std::string name;
  if (auto url = boost::urls::parse_uri(text)) {
    const auto segments = url->encoded_segments();
    for (auto it = segments.end(); it != segments.begin() && name.empty();) {
      --it;
      name = std::string((*it).data(), (*it).size());
    }
    if (name.empty()) name = std::string(url->encoded_host());
  }
  return "Remote Print: " + name;
}

}  // namespace

asio::awaitable<Records> Printer::getPrinters() {
  ChannelValue answer;
  try {
    answer = co_await channel()->invokeMethod("printerlist", ChannelValue{});
  } catch (const ChannelError& error) {
    logHostError("Failed to get printers: ", error);
    co_return Records{};
  }
  co_return takeListOfMaps("printerlist", std::move(answer));
}

asio::awaitable<Records> Printer::getPaperSizes(std::string printerName) {
  ChannelValue answer;
  try {
    answer =
        co_await channel()->invokeMethod("getPaperSizes", printerNameArgs(std::move(printerName)));
  } catch (const ChannelError& error) {
    logHostError("Failed to get paper sizes: ", error);
    co_return Records{};
  }
  co_return takeListOfMaps("getPaperSizes", std::move(answer));
}

asio::awaitable<ChannelMap> Printer::printDocument(std::string printerName, Bytes imageBytes,
                                                   double width, double height, std::int64_t copies,
                                                   std::string jobName,
                                                   PrintBudget::Reservation reservation,
                                                   PrintOptions options) {
  // Built entry by entry so that the image is moved, not copied, into the call. The job name is
  // cut: it is a label for the print system's queue, and a long one (the file name of a signed
  // URL, a client's text) would only hold the host's threads and its spool.
  ChannelMap args;
  args.set("printerName", printerName);
  args.set("imageBytes", std::move(imageBytes));
  args.set("width", width);
  args.set("height", height);
  args.set("copies", copies);
  args.set("jobName", cutJobName(std::move(jobName)));
  if (options.rotate) args.set("rotate", std::move(*options.rotate));
  if (options.dither) args.set("dither", *options.dither);

  ChannelValue answer;
  try {
    answer = co_await channel()->invokePrint(std::move(args), std::move(reservation));
  } catch (const ChannelError& error) {
    co_return errorMap(error.message() ? ChannelValue(*error.message()) : ChannelValue{});
  }
  auto* result = answer.get<ChannelMap>();
  if (!result) unexpected("printDocument", "a map", answer);
  if (const auto* id = result->find("jobId"); id && id->get<std::int64_t>())
    submittedJobs()->add(*id->get<std::int64_t>(), printerName);
  co_return std::move(*result);
}

asio::awaitable<bool> Printer::setDefaultPrinter(std::string printerName) {
  ChannelValue answer;
  try {
    answer = co_await channel()->invokeMethod("setDefaultPrinter",
                                              printerNameArgs(std::move(printerName)));
  } catch (const ChannelError& error) {
    logHostError("Failed to set default printer: ", error);
    co_return false;
  }
  auto* done = answer.get<bool>();
  if (!done) unexpected("setDefaultPrinter", "a bool", answer);
  co_return *done;
}

asio::awaitable<JobStatus> Printer::getJobStatus(std::int64_t jobId) {
  auto answer = co_await channel()->invokeMethod("getJobStatus", jobIdArgs(jobId));
  co_return jobStatusFrom(std::move(answer));
}

asio::awaitable<void> Printer::cancelJob(std::int64_t jobId) {
  co_await channel()->invokeMethod("cancelJob", jobIdArgs(jobId));
}

asio::awaitable<ChannelMap> Printer::fetchAndPrintRemote(std::string url, std::string printerName,
                                                         double width, double height,
                                                         std::int64_t copies,
                                                         DownloadSettings downloads,
                                                         PrintOptions options) {
  std::string failure;
  try {
    // The image takes the printing host's room as it arrives, not once it is whole: a download
    // the host has no room for stops there, as busy.
    auto reservation = channel()->reservePrint(0);
    downloads.bodyArriving = [&reservation, told = std::move(downloads.bodyArriving)](
                                 std::uint64_t arrived, std::optional<std::uint64_t> announced) {
      if (told) told(arrived, announced);
      channel()->growPrint(reservation,
                           static_cast<std::size_t>(std::max(arrived, announced.value_or(0))));
    };
    auto fetched = co_await download(url, downloads);
    if (fetched.status != 200) {
      co_return errorMap("Failed to download image: " + std::to_string(fetched.status));
    }
    auto jobName = remoteJobName(url);
    co_return co_await printDocument(std::move(printerName), std::move(fetched.body), width, height,
                                     copies, std::move(jobName), std::move(reservation),
                                     std::move(options));
  } catch (const ChannelError& error) {
    failure = error.message().value_or(error.what());
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "Unknown failure while printing from a URL";
  }
  co_return errorMap(std::move(failure));
}

}  // namespace tovra::printing
