// Tells, once, on the GUI thread, that a window has shown its first frame. QQuickWindow's own
// frameSwapped comes from the render thread, where no QML handler may run.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

namespace tovra::console {

class FirstFrame : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
  Q_PROPERTY(bool seen READ seen NOTIFY drawn)

 public:
  using QObject::QObject;

  QQuickWindow* window() const { return window_; }
  void setWindow(QQuickWindow* window);
  bool seen() const { return seen_; }

 Q_SIGNALS:
  void windowChanged();
  // The first frame after the window was set has been drawn; emitted once.
  void drawn();

 private:
  QPointer<QQuickWindow> window_;
  QMetaObject::Connection connection_;
  bool seen_ = false;
};

}  // namespace tovra::console
