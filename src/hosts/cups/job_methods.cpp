/*
 * Answers questions about a print job and cancels it by building IPP requests by hand and sending
 * them over the caller's session. Both entry points check the job id first, then pass their
 * request through one exchange step that turns a bad answer into a host error. A status query
 * makes a second exchange, for the job's printer, using the URI found in the first answer.
 * Attributes absent from an answer become defaults or are left out, not errors.
 */
#include "hosts/cups/job_methods.hpp"

#include <fmt/format.h>

#include <climits>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "engine/printing/channel_error.hpp"
#include "hosts/common/host_arguments.hpp"

namespace tovra::hosts::cups {

using printing::ChannelError;
using printing::ChannelList;
using printing::ChannelMap;
using printing::ChannelValue;

namespace {

struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

int jobIdArgument(ChannelValue& args) {
  // The id is read as 64 bits so that the range check comes before the narrowing: 2147483648 is
  // answered with not-found instead of wrapping to another number.
  const auto id = argument<std::int64_t>(argumentMap(args), "jobId", "a whole number");
  // IPP's job ids are positive 32-bit integers: another number names no job.
  if (id <= 0 || id > INT_MAX) throw ChannelError("not-found", fmt::format("Job {} not found", id));
  return static_cast<int>(id);
}

// The host in the URI does not route the request, which travels over the session's connection.
std::string jobUri(int id) {
  return fmt::format("ipp://localhost/jobs/{}", id);
}

// A request about job `id` on behalf of this user.
Ipp jobRequest(ipp_op_t operation, int id) {
  Ipp request(ippNewRequest(operation));
  const auto uri = jobUri(id);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  return request;
}

// Limits the answer to the named attributes. Code that reads a further attribute must also name it
// here, or it will look absent.
void requestAttributes(ipp_t* request, std::initializer_list<const char*> names) {
  std::vector<const char*> list(names);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(list.size()), nullptr, list.data());
}

// Sends `request` and answers the scheduler's response; a failure is a host error whose code
// says whether the job was unknown or the operation not possible.
Ipp exchange(CupsSession& session, Ipp request, int id) {
  // cupsDoRequest frees the request, so ownership is released to it; keeping it would free it
  // twice.
  Ipp response(cupsDoRequest(session.http(), request.release(), "/"));
  const auto status = cupsLastError();
  // Statuses up to this one are successes. A success status without a response still falls through
  // to the errors below.
  if (status <= IPP_STATUS_OK_EVENTS_COMPLETE && response) return response;
  if (status == IPP_STATUS_ERROR_NOT_FOUND)
    throw ChannelError("not-found", fmt::format("Job {} not found", id));
  throw cupsError(status == IPP_STATUS_ERROR_NOT_POSSIBLE ? "not-possible" : "cups-error", id);
}

// An absent attribute and a lone "none" both give an empty list.
ChannelList keywords(ipp_t* response, const char* name) {
  ChannelList list;
  ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_KEYWORD);
  for (int i = 0, n = attr ? ippGetCount(attr) : 0; i < n; ++i) {
    const char* word = ippGetString(attr, i, nullptr);
    if (word && std::string_view(word) != "none") list.emplace_back(word);
  }
  return list;
}

// The tag must match the attribute's type, or the lookup finds nothing: states are enums, times
// are integers. Absence gives 0, which the state words turn into "unknown" and isoTime into no
// time.
int integer(ipp_t* response, const char* name, ipp_tag_t tag = IPP_TAG_INTEGER) {
  ipp_attribute_t* attr = ippFindAttribute(response, name, tag);
  return attr ? ippGetInteger(attr, 0) : 0;
}

// A time of the scheduler (seconds since 1970) in ISO 8601, UTC; nothing for "no value".
std::optional<std::string> isoTime(ipp_t* response, const char* name) {
  const std::time_t seconds = integer(response, name);
  if (seconds <= 0) return std::nullopt;
  std::tm utc{};
  // gmtime_r fills a local struct, while gmtime's shared buffer could be overwritten by another
  // host thread. For example, 86400 gives "1970-01-02T00:00:00Z".
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(text);
}

// The queue of a printer URI: the last segment of ".../printers/NAME" or ".../classes/NAME".
std::string queueOf(std::string_view uri) {
  const auto slash = uri.rfind('/');
  return std::string(slash == std::string_view::npos ? uri : uri.substr(slash + 1));
}

// The job id serves only the error details here. A queue that no longer exists surfaces as a
// "not-found" error, which jobStatus relies on.
ChannelMap printerState(CupsSession& session, const char* printerUri, int id) {
  Ipp request(ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  requestAttributes(request.get(),
                    {"printer-state", "printer-state-reasons", "printer-is-accepting-jobs"});
  auto response = exchange(session, std::move(request), id);
  ChannelMap printer;
  printer.set("state", printerStateWord(integer(response.get(), "printer-state", IPP_TAG_ENUM)));
  printer.set("reasons", keywords(response.get(), "printer-state-reasons"));
  ipp_attribute_t* accepting =
      ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  // A printer that does not say whether it accepts jobs counts as not accepting.
  printer.set("accepting", accepting != nullptr && ippGetBoolean(accepting, 0) != 0);
  return printer;
}

}  // namespace

const char* jobStateWord(int state) {
  switch (state) {
    case IPP_JSTATE_PENDING:
      return "pending";
    case IPP_JSTATE_HELD:
      return "held";
    case IPP_JSTATE_PROCESSING:
      return "processing";
    case IPP_JSTATE_STOPPED:
      return "stopped";
    case IPP_JSTATE_CANCELED:
      return "canceled";
    case IPP_JSTATE_ABORTED:
      return "aborted";
    case IPP_JSTATE_COMPLETED:
      return "completed";
    default:
      return "unknown";
  }
}

const char* printerStateWord(int state) {
  switch (state) {
    case IPP_PSTATE_IDLE:
      return "idle";
    case IPP_PSTATE_PROCESSING:
      return "processing";
    case IPP_PSTATE_STOPPED:
      return "stopped";
    default:
      return "unknown";
  }
}

ChannelValue jobStatus(CupsSession& session, ChannelValue args, HostTask&) {
  const int id = jobIdArgument(args);
  auto request = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, id);
  requestAttributes(request.get(), {"job-id", "job-name", "job-state", "job-state-reasons",
                                    "job-printer-uri", "time-at-creation", "time-at-completed"});
  auto response = exchange(session, std::move(request), id);

  ChannelMap job;
  job.set("id", static_cast<std::int64_t>(id));
  ipp_attribute_t* printerUri = ippFindAttribute(response.get(), "job-printer-uri", IPP_TAG_URI);
  // The text belongs to `response`, which must therefore stay alive until the printer has been
  // queried below.
  const char* uri = printerUri ? ippGetString(printerUri, 0, nullptr) : nullptr;
  job.set("printer", uri ? queueOf(uri) : std::string());
  ipp_attribute_t* name = ippFindAttribute(response.get(), "job-name", IPP_TAG_NAME);
  if (const char* text = name ? ippGetString(name, 0, nullptr) : nullptr) job.set("name", text);
  job.set("state", jobStateWord(integer(response.get(), "job-state", IPP_TAG_ENUM)));
  job.set("reasons", keywords(response.get(), "job-state-reasons"));
  if (auto created = isoTime(response.get(), "time-at-creation")) job.set("createdAt", *created);
  if (auto completed = isoTime(response.get(), "time-at-completed"))
    job.set("completedAt", *completed);

  ChannelMap result;
  result.set("job", std::move(job));
  ChannelMap printer;
  // Only the printer query is inside the try: an unknown job has already failed in the first
  // exchange, so "not-found" here can only mean the queue.
  try {
    if (uri) printer = printerState(session, uri, id);
  } catch (const ChannelError& error) {
    // The job outlived its queue.
    if (error.code() != "not-found") throw;
  }
  // Empty means that the job named no printer or that its queue is gone. The same three keys are
  // set as in printerState, so callers find one shape either way.
  if (printer.empty()) {
    printer.set("state", "unknown");
    printer.set("reasons", ChannelList{});
    printer.set("accepting", false);
  }
  result.set("printer", std::move(printer));
  return result;
}

ChannelValue cancelJob(CupsSession& session, ChannelValue args, HostTask&) {
  const int id = jobIdArgument(args);
  // The answer carries nothing needed, so it is dropped; a refusal throws. A job the scheduler can
  // no longer cancel gives "not-possible" when it reports that status.
  exchange(session, jobRequest(IPP_OP_CANCEL_JOB, id), id);
  return true;
}

}  // namespace tovra::hosts::cups
