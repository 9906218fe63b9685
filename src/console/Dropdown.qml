import QtQuick
import QtQuick.Controls
import Tovra.Console

// A dropdown on a white rounded box. It shows `shown` (the chosen value, or a hint), whatever
// entry is current; choosing an entry is reported by `activated(index)`.
ComboBox {
    id: box

    property string shown

    implicitHeight: Units.h(44)
    displayText: shown
    font.family: Theme.fontFamily
    font.pixelSize: Units.f(14)

    background: Rectangle {
        radius: Units.r(8)
        color: Theme.surface
        border.color: box.activeFocus || box.hovered ? Theme.lineHover : Theme.line
        border.width: 1
    }
}
