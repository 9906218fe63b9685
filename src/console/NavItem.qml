import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import Tovra.Console

// One entry of the sidebar: glyph and label, with a light indigo background and an accent bar on
// its left edge while selected.
ItemDelegate {
    id: entry

    property string label
    property string glyph
    property bool selected: false

    height: Units.h(52)
    leftPadding: Units.w(24)
    rightPadding: Units.w(16)
    topPadding: 0
    bottomPadding: 0
    hoverEnabled: true

    background: Rectangle {
        color: entry.selected ? Theme.accentTint : "transparent"
        clip: true

        Rectangle {
            objectName: "selectionBar"
            width: Units.w(4)
            height: parent.height
            color: Theme.accent
            visible: entry.selected
        }

        Ripple {
            width: parent.width
            height: parent.height
            pressed: entry.pressed
            anchor: entry
            active: entry.down || entry.visualFocus || entry.hovered
            color: entry.Material.rippleColor
        }
    }

    contentItem: RowLayout {
        spacing: Units.w(14)

        Glyph {
            name: entry.glyph
            size: Theme.glyphControl
            color: entry.selected ? Theme.accent : Theme.muted
        }
        AppText {
            objectName: "navLabel"
            text: entry.label
            size: Theme.fontNav
            weight: entry.selected ? Font.Bold : Font.Medium
            color: entry.selected ? Theme.accent : Theme.muted
            Layout.fillWidth: true
        }
    }
}
