#include "engine/net/host_lookup.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace tovra::net {
namespace {

using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A pool thread with nothing to do for this long ends; the next lookup starts a new one.
constexpr auto idleThreadLifetime = 30s;

class LookupCategory : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "getaddrinfo"; }
  std::string message(int code) const override { return gai_strerror(code); }
};

boost::system::error_code lookupError(int code) {
#ifdef EAI_SYSTEM
  if (code == EAI_SYSTEM) return {errno, boost::system::system_category()};
#endif
  return {code, lookupCategory()};
}

LookupResult getaddrinfoLookup(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  LookupResult result;
  if (const int code = getaddrinfo(host.c_str(), port.c_str(), &hints, &list); code != 0) {
    result.error = lookupError(code);
    return result;
  }
  for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
    tcp::endpoint endpoint;
    std::memcpy(endpoint.data(), entry->ai_addr, entry->ai_addrlen);
    endpoint.resize(entry->ai_addrlen);
    result.endpoints.push_back(endpoint);
  }
  freeaddrinfo(list);
  if (result.endpoints.empty()) result.error = lookupError(EAI_NONAME);
  return result;
}

// One lookup, shared by its caller on the service loop and the pool thread that runs it. The
// caller's side (executor, timer, finished, result) is only touched on the caller's executor,
// and only while `abandoned` is false; `abandoned` is guarded by the mutex.
struct Task {
  std::string host;
  std::string port;
  asio::any_io_executor executor;
  SteadyTimer* wakeUp = nullptr;
  std::mutex mutex;
  bool abandoned = false;
  bool finished = false;
  LookupResult result;

  bool gone() {
    std::lock_guard lock(mutex);
    return abandoned;
  }

  // On the pool thread: hands the result to the caller, unless the caller has gone.
  static void deliver(const std::shared_ptr<Task>& task, LookupResult result) {
    std::lock_guard lock(task->mutex);
    if (task->abandoned) return;
    // Posted under the lock: while the caller has not left, its executor is alive.
    asio::post(task->executor, [task, result = std::move(result)]() mutable {
      std::lock_guard lock(task->mutex);
      if (task->abandoned) return;
      task->result = std::move(result);
      task->finished = true;
      task->wakeUp->cancel();
    });
  }
};

}  // namespace

struct HostLookups::Pool : std::enable_shared_from_this<Pool> {
  Pool(std::size_t maxThreads, Resolver resolver)
      : maxThreads(maxThreads == 0 ? 1 : maxThreads), resolver(std::move(resolver)) {}

  const std::size_t maxThreads;
  const Resolver resolver;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<Task>> queue;
  std::size_t threads = 0;
  std::size_t idle = 0;

  void submit(std::shared_ptr<Task> task) {
    std::lock_guard lock(mutex);
    queue.push_back(std::move(task));
    if (queue.size() <= idle) {
      wake.notify_one();
      return;
    }
    if (threads == maxThreads) return;
    ++threads;
    // Detached: a lookup cannot be interrupted, so nothing ever waits for these threads. Each
    // holds the pool, which outlives its owner for as long as a lookup is still running.
    std::thread([pool = shared_from_this()] { pool->work(); }).detach();
  }

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle;
      const bool hasWork = wake.wait_for(lock, idleThreadLifetime, [&] { return !queue.empty(); });
      --idle;
      if (!hasWork) {
        --threads;
        return;
      }
      auto task = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      // A lookup whose caller has gone while it waited is never started.
      if (!task->gone()) Task::deliver(task, resolver(task->host, task->port));
      task.reset();
      lock.lock();
    }
  }
};

HostLookups::HostLookups(std::size_t maxThreads, Resolver resolver)
    : pool_(std::make_shared<Pool>(maxThreads, std::move(resolver))) {}

HostLookups::~HostLookups() = default;

HostLookups::Resolver HostLookups::systemResolver() {
  return getaddrinfoLookup;
}

asio::awaitable<LookupResult> HostLookups::resolve(std::string host, std::string port,
                                                   std::chrono::steady_clock::time_point deadline) {
  auto executor = co_await asio::this_coro::executor;
  auto task = std::make_shared<Task>();
  task->host = std::move(host);
  task->port = std::move(port);
  task->executor = executor;
  SteadyTimer wakeUp(executor, deadline);
  task->wakeUp = &wakeUp;
  // Declared after the timer, so the task is abandoned before the timer is gone, also when
  // this frame is destroyed while it waits (the loop stopped).
  struct Leave {
    Task& task;
    ~Leave() {
      std::lock_guard lock(task.mutex);
      task.abandoned = true;
    }
  } leave{*task};

  pool_->submit(task);
  auto [waitError] = co_await wakeUp.async_wait();
  if (task->finished) co_return std::move(task->result);
  LookupResult result;
  result.error = waitError ? asio::error::operation_aborted : asio::error::timed_out;
  co_return result;
}

const boost::system::error_category& lookupCategory() {
  static const LookupCategory category;
  return category;
}

}  // namespace tovra::net
