pragma Singleton
import QtQuick
import Tovra.Console

// Design units against a 1440 x 900 window: w() for widths and horizontal insets, h() for heights
// and vertical insets, r() for radii and square measures, f() for font and glyph sizes. The root
// window keeps scale.windowSize current, so every binding that uses them follows a resize.
QtObject {
    readonly property DesignScale scale: DesignScale {}

    function w(value) { return value * scale.widthFactor }
    function h(value) { return value * scale.heightFactor }
    function r(value) { return value * scale.radiusFactor }
    function f(value) { return Math.max(1, Math.round(value * scale.fontFactor)) }
}
