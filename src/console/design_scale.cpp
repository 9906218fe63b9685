/*
 * Derives the four scale factors from the window size and signals when that size changes.
 */
#include "console/design_scale.hpp"

#include <algorithm>

namespace tovra::console {

ScaleFactors ScaleFactors::forWindow(QSizeF size) {
  ScaleFactors factors;
  // A 720 x 600 window gives width 0.5, height 700 / 900 = 0.78, radius 0.5 and font 0.5.
  factors.width = size.width() / DesignScale::kDesignWidth;
  // A window lower than 700 is laid out as if it were 700 high.
  factors.height =
      std::max(size.height(), DesignScale::kMinimumHeight) / DesignScale::kDesignHeight;
  factors.radius = std::min(factors.width, factors.height);
  factors.font = factors.width;
  return factors;
}

DesignScale::DesignScale(QObject* parent)
    : QObject(parent), factors_(ScaleFactors::forWindow(size_)) {}

void DesignScale::setWindowSize(QSizeF size) {
  if (size == size_) return;
  size_ = size;
  // Updated before the signal, because bindings read the factors while it is emitted.
  factors_ = ScaleFactors::forWindow(size);
  Q_EMIT factorsChanged();
}

}  // namespace tovra::console
