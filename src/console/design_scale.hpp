// Design units: every size of the console is given against a 1440 x 900 design window and
// converted with four factors of the window's current logical size.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QSizeF>

namespace tovra::console {

struct ScaleFactors {
  double width = 1;   // horizontal lengths: W / 1440
  double height = 1;  // vertical lengths: max(H, 700) / 900
  double radius = 1;  // radii and square measures: the smaller of the two
  double font = 1;    // font and glyph sizes: W / 1440

  static ScaleFactors forWindow(QSizeF size);
  friend bool operator==(const ScaleFactors&, const ScaleFactors&) = default;
};

// The factors of one window, recomputed whenever its size is set. QML reaches it through the
// Units singleton (Units.w(260), Units.h(80), Units.r(12), Units.f(15)).
class DesignScale : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QSizeF windowSize READ windowSize WRITE setWindowSize NOTIFY factorsChanged)
  Q_PROPERTY(double widthFactor READ widthFactor NOTIFY factorsChanged)
  Q_PROPERTY(double heightFactor READ heightFactor NOTIFY factorsChanged)
  Q_PROPERTY(double radiusFactor READ radiusFactor NOTIFY factorsChanged)
  Q_PROPERTY(double fontFactor READ fontFactor NOTIFY factorsChanged)

 public:
  static constexpr double kDesignWidth = 1440;
  static constexpr double kDesignHeight = 900;
  static constexpr double kMinimumHeight = 700;

  explicit DesignScale(QObject* parent = nullptr);

  QSizeF windowSize() const { return size_; }
  void setWindowSize(QSizeF size);

  double widthFactor() const { return factors_.width; }
  double heightFactor() const { return factors_.height; }
  double radiusFactor() const { return factors_.radius; }
  double fontFactor() const { return factors_.font; }

 Q_SIGNALS:
  void factorsChanged();

 private:
  QSizeF size_{kDesignWidth, kDesignHeight};
  ScaleFactors factors_;
};

}  // namespace tovra::console
