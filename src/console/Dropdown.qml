import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tovra.Console

// A dropdown on a white rounded box. It shows `shown` (the chosen value, or a hint), whatever
// entry is current; choosing an entry is reported by `activated(index)`.
ComboBox {
    id: box

    property string shown

    implicitHeight: Units.h(44)
    displayText: shown
    font.family: Theme.fontFamily
    font.pixelSize: Units.f(Theme.fontBody)

    // The style's entry, its label drawn as written: entries are printer and paper names.
    delegate: MenuItem {
        id: entry

        width: ListView.view.width
        text: box.textRole ? (Array.isArray(box.model) ? modelData[box.textRole] : model[box.textRole]) : modelData
        Material.foreground: box.currentIndex === index ? ListView.view.contentItem.Material.accent
                                                        : ListView.view.contentItem.Material.foreground
        highlighted: box.highlightedIndex === index
        hoverEnabled: box.hoverEnabled

        contentItem: Text {
            text: entry.text
            textFormat: Text.PlainText
            font: entry.font
            color: entry.enabled ? entry.Material.foreground : entry.Material.hintTextColor
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }

    background: Rectangle {
        radius: Units.r(8)
        color: Theme.surface
        border.color: box.activeFocus || box.hovered ? Theme.lineHover : Theme.line
        border.width: 1
    }
}
