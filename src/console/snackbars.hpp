// The console's transient messages: shown at the bottom of the main screen one at a time, each
// for 4 seconds, the others waiting in order behind it. SnackbarHost.qml draws the current one.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>

#include "engine/operator/message.hpp"

namespace tovra::console {

class Snackbars : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
  Q_PROPERTY(QString text READ text NOTIFY currentChanged)
  Q_PROPERTY(Tone tone READ tone NOTIFY currentChanged)
  Q_PROPERTY(bool floating READ floating NOTIFY currentChanged)
  Q_PROPERTY(int pending READ pending NOTIFY currentChanged)

 public:
  // Default colours, red for errors, green for success.
  enum Tone { Default, Error, Success };
  Q_ENUM(Tone)

  static constexpr int kShowMilliseconds = 4000;

  // The tone of an operator's message.
  static Tone toneOf(operator_::Message::Tone tone);

  explicit Snackbars(QObject* parent = nullptr);

  // Shows the message now, or after those already waiting. A floating one stands clear of the
  // bottom edge with rounded corners.
  Q_INVOKABLE void show(const QString& text, Tone tone = Default, bool floating = false);
  // Hides the current message and drops those waiting.
  Q_INVOKABLE void clear();

  bool showing() const { return showing_; }
  QString text() const { return current_.text; }
  Tone tone() const { return current_.tone; }
  bool floating() const { return current_.floating; }
  int pending() const { return static_cast<int>(queue_.size()); }

 Q_SIGNALS:
  void currentChanged();

 private:
  struct Message {
    QString text;
    Tone tone = Tone::Default;
    bool floating = false;
  };

  void next();

  QQueue<Message> queue_;
  Message current_;
  bool showing_ = false;
  QTimer timer_;
};

}  // namespace tovra::console
