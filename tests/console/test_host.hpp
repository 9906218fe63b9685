// A printing host for console tests, steered from C++ or QML: it answers the printer list, paper
// sizes, prints and "set default" as told, fails them in the ways a host can, and can hold
// printer-list and paper-size calls until the test lets each of them go, in any order.
#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "engine/asio.hpp"
#include "engine/printing/printing_channel.hpp"

namespace tovra::testing {

class TestHost final : public QObject, public printing::PrintingChannel {
  Q_OBJECT

 public:
  enum Failure {
    NoFailure,
    HostError,   // the host answers with an error
    NoHandler,   // the host has no handler for the method
    WrongShape,  // the host answers with a value of the wrong type
  };
  Q_ENUM(Failure)

  explicit TestHost(QObject* parent = nullptr);

  // Back to: no printers, every call answered at once, "set default" succeeds.
  Q_INVOKABLE void reset();
  // The list that "printerlist" answers. A successful "set default" moves isDefault in it.
  Q_INVOKABLE void setPrinters(const QVariantList& records);
  Q_INVOKABLE void failPrinters(Failure failure);
  // "setDefaultPrinter" answers true, false, or fails.
  Q_INVOKABLE void answerDefault(bool done);
  Q_INVOKABLE void failDefault(Failure failure);

  // The sizes "getPaperSizes" answers for `printer` (an empty list for any other printer).
  Q_INVOKABLE void setPaperSizes(const QString& printer, const QVariantList& sizes);
  Q_INVOKABLE void failPaperSizes(Failure failure);
  // The map "printDocument" answers ({"status": "success", "message": "Job 1"} at first).
  Q_INVOKABLE void answerPrint(const QVariantMap& result);
  // The prints asked for, oldest first: every argument but the image, and its size as "bytes".
  Q_INVOKABLE QVariantList prints() const;

  // While holding, "printerlist" calls wait until release() answers them.
  Q_INVOKABLE void setHolding(bool holding);
  // Likewise for "getPaperSizes" calls; both kinds wait in one line.
  Q_INVOKABLE void setHoldingPaperSizes(bool holding);
  Q_INVOKABLE int heldCalls() const;
  // Answers the `index`-th waiting call (in order of arrival) with `records`.
  Q_INVOKABLE void release(int index, const QVariantList& records);

  Q_INVOKABLE int calls(const QString& method) const;
  Q_INVOKABLE QStringList defaultRequests() const;
  // The printer names of the "getPaperSizes" calls, oldest first.
  Q_INVOKABLE QStringList paperSizeRequests() const;

  asio::awaitable<printing::ChannelValue> invokeMethod(std::string method,
                                                       printing::ChannelValue args) override;

 private:
  struct Held {
    std::unique_ptr<SteadyTimer> timer;
    printing::ChannelValue answer;
  };

  mutable std::mutex mutex_;
  printing::ChannelList printers_;
  Failure printersFailure_ = NoFailure;
  bool defaultAnswer_ = true;
  Failure defaultFailure_ = NoFailure;
  std::map<std::string, printing::ChannelList> paperSizes_;
  Failure paperSizesFailure_ = NoFailure;
  printing::ChannelMap printAnswer_;
  QVariantList prints_;
  bool holding_ = false;
  bool holdingPaperSizes_ = false;
  std::deque<std::shared_ptr<Held>> held_;
  QStringList calls_;
  QStringList defaultRequests_;
  QStringList paperSizeRequests_;
};

}  // namespace tovra::testing
