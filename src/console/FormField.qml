import QtQuick
import QtQuick.Controls
import Tovra.Console

// A text field on a white rounded box, optionally with a glyph at its start.
TextField {
    id: field

    property string glyph

    implicitHeight: Units.h(44)
    leftPadding: glyph !== "" ? Units.w(44) : Units.w(14)
    rightPadding: Units.w(14)
    topPadding: 0
    bottomPadding: 0
    verticalAlignment: TextInput.AlignVCenter
    font.family: Theme.fontFamily
    font.pixelSize: Units.f(Theme.fontBody)
    color: Theme.ink
    placeholderTextColor: Theme.faint
    selectByMouse: true

    background: Rectangle {
        radius: Units.r(8)
        color: Theme.surface
        border.color: field.activeFocus ? Theme.accent : Theme.line
        border.width: field.activeFocus ? 2 : 1
    }

    Glyph {
        visible: field.glyph !== ""
        x: Units.w(14)
        anchors.verticalCenter: parent.verticalCenter
        name: field.glyph
        size: Theme.glyphControl
        color: Theme.muted
    }
}
