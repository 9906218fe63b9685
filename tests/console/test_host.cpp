#include "test_host.hpp"

#include <QVariantMap>

#include "console/channel_variant.hpp"
#include "engine/printing/channel_error.hpp"

namespace tovra::testing {

using console::fromVariant;
using printing::ChannelList;
using printing::ChannelMap;
using printing::ChannelValue;

namespace {

// The result always wraps a ChannelList, even for no records, so callers can dereference
// get<ChannelList>() without a check.
ChannelValue toList(const QVariantList& records) {
  ChannelList list;
  for (const QVariant& record : records)
    list.push_back(fromVariant(record));
  return list;
}

// WrongShape never gets here: it is an ordinary answer of the wrong type, not an exception.
[[noreturn]] void raise(TestHost::Failure failure, const std::string& method) {
  if (failure == TestHost::NoHandler) throw printing::MethodNotImplemented(method);
  throw printing::ChannelError("HOST_ERROR", "the test host refuses " + method);
}

}  // namespace

TestHost::TestHost(QObject* parent) : QObject(parent) {
  // printAnswer_ has no initializer in the class, so the first print answer comes from this call.
  reset();
}

void TestHost::reset() {
  std::lock_guard lock(mutex_);
  printers_.clear();
  printersFailure_ = NoFailure;
  defaultAnswer_ = true;
  defaultFailure_ = NoFailure;
  paperSizes_.clear();
  paperSizesFailure_ = NoFailure;
  printAnswer_ = ChannelMap{{"status", "success"}, {"message", "Job 1"}};
  prints_.clear();
  holding_ = false;
  holdingPaperSizes_ = false;
  calls_.clear();
  defaultRequests_.clear();
  paperSizeRequests_.clear();
}

void TestHost::setPaperSizes(const QString& printer, const QVariantList& sizes) {
  std::lock_guard lock(mutex_);
  paperSizes_[printer.toStdString()] = *toList(sizes).get<ChannelList>();
  // The failure applies to all printers, so setting sizes for one lifts it for all; sizes set
  // earlier for others stay.
  paperSizesFailure_ = NoFailure;
}

void TestHost::failPaperSizes(Failure failure) {
  std::lock_guard lock(mutex_);
  paperSizesFailure_ = failure;
}

void TestHost::answerPrint(const QVariantMap& result) {
  std::lock_guard lock(mutex_);
  printAnswer_ = *fromVariant(result).get<ChannelMap>();
}

QVariantList TestHost::prints() const {
  std::lock_guard lock(mutex_);
  return prints_;
}

void TestHost::setHoldingPaperSizes(bool holding) {
  std::lock_guard lock(mutex_);
  holdingPaperSizes_ = holding;
}

QStringList TestHost::paperSizeRequests() const {
  std::lock_guard lock(mutex_);
  return paperSizeRequests_;
}

void TestHost::setPrinters(const QVariantList& records) {
  std::lock_guard lock(mutex_);
  printers_ = *toList(records).get<ChannelList>();
  printersFailure_ = NoFailure;
}

void TestHost::failPrinters(Failure failure) {
  std::lock_guard lock(mutex_);
  printersFailure_ = failure;
}

void TestHost::answerDefault(bool done) {
  std::lock_guard lock(mutex_);
  defaultAnswer_ = done;
  defaultFailure_ = NoFailure;
}

void TestHost::failDefault(Failure failure) {
  std::lock_guard lock(mutex_);
  defaultFailure_ = failure;
}

void TestHost::setHolding(bool holding) {
  std::lock_guard lock(mutex_);
  holding_ = holding;
}

int TestHost::heldCalls() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(held_.size());
}

void TestHost::release(int index, const QVariantList& records) {
  std::shared_ptr<Held> held;
  {
    std::lock_guard lock(mutex_);
    // An index outside the line is ignored. Later calls move up after a release: with three
    // waiting, release(1) turns the former index 2 into index 1.
    if (index < 0 || index >= static_cast<int>(held_.size())) return;
    held = held_[static_cast<std::size_t>(index)];
    held_.erase(held_.begin() + index);
  }
  // The timer belongs to the service loop: answer and wake the call there.
  asio::post(held->timer->get_executor(), [held, answer = toList(records)]() mutable {
    // The answer must be in place before cancel() wakes the coroutine, which moves it out. Moving
    // from the capture is why the lambda is mutable.
    held->answer = std::move(answer);
    held->timer->cancel();
  });
}

int TestHost::calls(const QString& method) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(calls_.count(method));
}

QStringList TestHost::defaultRequests() const {
  std::lock_guard lock(mutex_);
  return defaultRequests_;
}

asio::awaitable<ChannelValue> TestHost::invokeMethod(std::string method, ChannelValue args) {
  auto executor = co_await asio::this_coro::executor;
  std::shared_ptr<Held> held;
  ChannelValue answer;
  Failure failure = NoFailure;
  {
    std::lock_guard lock(mutex_);
    // Logged before the method is looked at, so calls() also counts methods that end in NoHandler.
    calls_.push_back(QString::fromStdString(method));
    if (method == "printerlist") {
      failure = printersFailure_;
      if (failure == WrongShape)
        answer = "not a list";
      else
        answer = printers_;
      // Only a call that would succeed is held; a failing one is answered at once even while
      // holding. The list chosen above is then unused, as the caller gets the records passed to
      // release().
      if (holding_ && failure == NoFailure) {
        held = std::make_shared<Held>();
        // The timer never expires by itself, so the wait ends only when it is cancelled.
        held->timer = std::make_unique<SteadyTimer>(executor, SteadyTimer::time_point::max());
        held_.push_back(held);
      }
    } else if (method == "getPaperSizes") {
      // The arguments must be a map with a text "printerName"; the pointers are dereferenced
      // unchecked.
      const auto* name = args.get<ChannelMap>()->find("printerName")->get<std::string>();
      paperSizeRequests_.push_back(QString::fromStdString(*name));
      failure = paperSizesFailure_;
      if (failure == WrongShape) {
        answer = "not a list";
      } else {
        const auto found = paperSizes_.find(*name);
        answer = found == paperSizes_.end() ? ChannelList{} : found->second;
      }
      if (holdingPaperSizes_ && failure == NoFailure) {
        held = std::make_shared<Held>();
        held->timer = std::make_unique<SteadyTimer>(executor, SteadyTimer::time_point::max());
        held_.push_back(held);
      }
    } else if (method == "printDocument") {
      QVariantMap request;
      for (const auto& [key, value] : *args.get<ChannelMap>()) {
        // Binary data is recorded by size alone, under "bytes" whatever its own key. Text, whole
        // and real values keep their keys; other kinds are left out.
        if (const auto* bytes = value.get<printing::Bytes>())
          request.insert("bytes", static_cast<qlonglong>(bytes->size()));
        else if (const auto* text = value.get<std::string>())
          request.insert(QString::fromStdString(key), QString::fromStdString(*text));
        else if (const auto* whole = value.get<std::int64_t>())
          request.insert(QString::fromStdString(key), static_cast<qlonglong>(*whole));
        else if (const auto* real = value.get<double>())
          request.insert(QString::fromStdString(key), *real);
      }
      prints_.push_back(request);
      answer = printAnswer_;
    } else if (method == "setDefaultPrinter") {
      const auto* name = args.get<ChannelMap>()->find("printerName")->get<std::string>();
      defaultRequests_.push_back(QString::fromStdString(*name));
      failure = defaultFailure_;
      if (failure == WrongShape) {
        answer = "not a bool";
      } else {
        answer = defaultAnswer_;
        if (defaultAnswer_) {
          for (auto& record : printers_) {
            auto* map = record.get<ChannelMap>();
            const auto* own = map->find("name");
            // The flag is rewritten in each record, so the old default is cleared in the same
            // pass: choosing "Labels" turns "Office" to false. A record without a text name gets
            // false.
            map->set("isDefault",
                     own && own->get<std::string>() && *own->get<std::string>() == *name);
          }
        }
      }
    } else {
      failure = NoHandler;
    }
  }
  // Answered asynchronously, as a real host would.
  co_await asio::post(executor, asio::use_awaitable);
  if (held) {
    co_await held->timer->async_wait();
    co_return std::move(held->answer);
  }
  // Thrown after the post above, so the caller sees failures asynchronously too.
  if (failure == HostError || failure == NoHandler) raise(failure, method);
  co_return answer;
}

}  // namespace tovra::testing
