#include "engine/api/job_endpoints.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <boost/json.hpp>
#include <memory>
#include <optional>
#include <string>

#include "engine/api/endpoints.hpp"
#include "engine/api/error_envelope.hpp"
#include "engine/api/json_response.hpp"
#include "engine/printing/channel_error.hpp"
#include "engine/printing/printer.hpp"
#include "engine/printing/submitted_jobs.hpp"
#include "engine/settings/whole_number.hpp"

namespace tovra::api {
namespace {

namespace bj = boost::json;
using http::Answer;
using http::Request;
using printing::JobStatus;

constexpr std::int64_t kDefaultWaitSeconds = 30;
constexpr std::int64_t kLongestWaitSeconds = 120;

// A host error as the API answers it: an unknown job is a 404, a cancel of an ended job a 409,
// anything else a 500, each with the host's message.
Answer hostErrorAnswer(const printing::ChannelError& error) {
  const std::string message = error.message().value_or(error.what());
  if (error.code() == "not-found") return errorEnvelope(404, message);
  if (error.code() == "not-possible") return errorEnvelope(409, message);
  return errorEnvelope(500, message);
}

Answer notFound(std::string_view digits) {
  return errorEnvelope(404, fmt::format("Job {} not found", digits));
}

// The digits of the "{id}" segment, the third of "/v1/jobs/{id}[/cancel]".
std::string_view idDigits(const Request& request) {
  std::string_view path = request.path();
  path.remove_prefix(std::string_view("/v1/jobs/").size());
  return path.substr(0, path.find('/'));
}

// The job's id; nothing for a number beyond 64 bits, which names no job.
std::optional<std::int64_t> jobId(std::string_view digits) {
  return parseWholeNumber(digits);
}

Answer statusAnswer(JobStatus status, std::int64_t id, std::optional<std::string_view> waitEnded) {
  // The print system's jobs are the machine's: a job of someone else shows its state only.
  const bool ours = printing::submittedJobs()->printerOf(id).has_value();
  bj::object body;
  body["status"] = "success";
  body["job"] = printing::toJson(ours ? std::move(status.job) : printing::withoutName(status.job));
  body["printer"] = printing::toJson(status.printer);
  if (waitEnded) body["waitEnded"] = *waitEnded;
  return jsonResponse(body);
}

// The waits under way, shared by the routes of one table; only touched on the service loop.
struct WaitSlots {
  std::size_t max;
  std::size_t taken = 0;
};

class WaitSlot {
 public:
  explicit WaitSlot(std::shared_ptr<WaitSlots> slots) : slots_(std::move(slots)) {
    ++slots_->taken;
  }
  ~WaitSlot() { --slots_->taken; }
  WaitSlot(const WaitSlot&) = delete;
  WaitSlot& operator=(const WaitSlot&) = delete;

 private:
  std::shared_ptr<WaitSlots> slots_;
};

// One wait's timer, which the client's leaving cancels.
struct WaitState {
  explicit WaitState(asio::any_io_executor executor) : timer(std::move(executor)) {}
  SteadyTimer timer;
  bool clientLeft = false;
};

// Why a wait for the job ends now, if it does.
std::optional<std::string_view> waitEndsWith(const JobStatus& status) {
  if (printing::jobHasEnded(status)) return "done";
  if (printing::needsAttention(status)) return "attention";
  return std::nullopt;
}

std::int64_t waitSeconds(const Request& request) {
  const std::string* text = request.queryParameter("timeout");
  const auto seconds =
      text ? parseWholeNumber(*text).value_or(kDefaultWaitSeconds) : kDefaultWaitSeconds;
  return std::clamp<std::int64_t>(seconds, 0, kLongestWaitSeconds);
}

asio::awaitable<Answer> jobStatus(Request& request, JobRouteSettings settings,
                                  std::shared_ptr<WaitSlots> slots) {
  const auto digits = idDigits(request);
  const auto id = jobId(digits);
  if (!id) co_return notFound(digits);
  const std::string* wait = request.queryParameter("wait");
  if (wait && *wait != "done") co_return errorEnvelope(400, "The wait parameter must be \"done\"");

  try {
    auto status = co_await printing::Printer{}.getJobStatus(*id);
    if (!wait) co_return statusAnswer(std::move(status), *id, std::nullopt);

    auto ended = waitEndsWith(status);
    if (!ended && slots->taken >= slots->max) ended = "busy";
    if (ended) co_return statusAnswer(std::move(status), *id, ended);

    // The wait asks the host again at every tick, on timers of the service loop, until the job
    // ends, its printer needs a person, the time is up or the client leaves.
    WaitSlot slot(slots);
    auto state = std::make_shared<WaitState>(co_await asio::this_coro::executor);
    request.onClientLeft([weak = std::weak_ptr<WaitState>(state)] {
      if (auto waiting = weak.lock()) {
        waiting->clientLeft = true;
        waiting->timer.cancel();
      }
    });
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds(request));
    while (!ended) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) {
        ended = "timeout";
        break;
      }
      state->timer.expires_at(std::min(deadline, now + settings.pollInterval));
      co_await state->timer.async_wait();
      // Nobody reads the answer of a client that has gone; it ends the wait and asks no more.
      if (state->clientLeft) co_return errorEnvelope(500, "The client has gone");
      status = co_await printing::Printer{}.getJobStatus(*id);
      ended = waitEndsWith(status);
    }
    co_return statusAnswer(std::move(status), *id, ended);
  } catch (const printing::ChannelError& error) {
    co_return hostErrorAnswer(error);
  }
}

asio::awaitable<Answer> cancelJob(Request& request) {
  const auto digits = idDigits(request);
  const auto id = jobId(digits);
  if (!id) co_return notFound(digits);
  try {
    if (!printing::submittedJobs()->printerOf(*id)) {
      // Tell an unknown job from one of someone else.
      co_await printing::Printer{}.getJobStatus(*id);
      co_return errorEnvelope(403, fmt::format("Job {} was not submitted by this agent", *id));
    }
    co_await printing::Printer{}.cancelJob(*id);
    auto status = co_await printing::Printer{}.getJobStatus(*id);
    co_return statusAnswer(std::move(status), *id, std::nullopt);
  } catch (const printing::ChannelError& error) {
    co_return hostErrorAnswer(error);
  }
}

}  // namespace

JobRouteSettings JobRouteSettings::fromEnvironment() {
  JobRouteSettings settings;
  settings.maxWaits = static_cast<std::size_t>(settings::wholeNumberFromEnvironment(
      {.name = "TOVRA_MAX_JOB_WAITS", .fallback = settings.maxWaits, .most = 1'000'000},
      fmt::format("WARNING - TOVRA_MAX_JOB_WAITS is not a whole number from 1 to 1000000: using "
                  "{}.",
                  settings.maxWaits)));
  return settings;
}

void addJobRoutes(http::Router& router, JobRouteSettings settings) {
  auto slots = std::make_shared<WaitSlots>(WaitSlots{.max = settings.maxWaits});
  router.add("GET", "/v1/jobs/{id}", enveloped([settings, slots](Request& request) {
               return jobStatus(request, settings, slots);
             }));
  router.add("POST", "/v1/jobs/{id}/cancel", enveloped(cancelJob));
}

}  // namespace tovra::api
