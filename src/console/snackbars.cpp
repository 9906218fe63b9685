#include "console/snackbars.hpp"

namespace tovra::console {

Snackbars::Snackbars(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setInterval(kShowMilliseconds);
  connect(&timer_, &QTimer::timeout, this, &Snackbars::next);
}

Snackbars::Tone Snackbars::toneOf(operator_::Message::Tone tone) {
  switch (tone) {
    case operator_::Message::Tone::Error:
      return Error;
    case operator_::Message::Tone::Success:
      return Success;
    case operator_::Message::Tone::Default:
      break;
  }
  return Default;
}

void Snackbars::show(const QString& text, Tone tone, bool floating) {
  queue_.enqueue({text, tone, floating});
  if (showing_) {
    // The shown message stays; this announces the new pending count.
    Q_EMIT currentChanged();
    return;
  }
  next();
}

void Snackbars::clear() {
  queue_.clear();
  timer_.stop();
  next();
}

void Snackbars::next() {
  showing_ = !queue_.isEmpty();
  current_ = showing_ ? queue_.dequeue() : Message{};
  if (showing_) timer_.start();
  Q_EMIT currentChanged();
}

}  // namespace tovra::console
