#include "console/first_frame.hpp"

namespace tovra::console {

void FirstFrame::setWindow(QQuickWindow* window) {
  if (window == window_) return;
  QObject::disconnect(connection_);
  window_ = window;
  if (window_ && !seen_) {
    // Queued: the signal comes from the render thread; the handler runs here.
    connection_ = connect(
        window_, &QQuickWindow::frameSwapped, this,
        [this] {
          if (seen_) return;
          seen_ = true;
          QObject::disconnect(connection_);
          Q_EMIT drawn();
        },
        Qt::QueuedConnection);
  }
  Q_EMIT windowChanged();
}

}  // namespace tovra::console
