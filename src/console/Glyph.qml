import QtQuick
import Tovra.Console

// One glyph of the rounded Material icon font, named by its ligature ("print", "refresh").
Text {
    property string name
    property real size: Theme.glyphIcon

    text: name
    font.family: Theme.iconFamily
    font.pixelSize: Units.f(size)
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
