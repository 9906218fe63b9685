import QtQuick
import QtQuick.Layouts
import Tovra.Console

// The statistics card: a printer tile and a "more" glyph, the value in large heavy type and the
// label "Connected Printers" under it.
Card {
    id: card

    property string value

    spacing: 8

    Item {
        Layout.fillWidth: true
        implicitHeight: tile.height + Units.h(8)

        Rectangle {
            id: tile

            width: Units.r(48)
            height: Units.r(48)
            radius: Units.r(12)
            color: Theme.skyTint

            Glyph {
                anchors.centerIn: parent
                name: "print"
                size: Theme.glyphStatTile
                color: Theme.secondary
            }
        }
        Glyph {
            anchors.right: parent.right
            anchors.top: parent.top
            name: "more_horiz"
            size: Theme.glyphIcon
            color: Theme.faint
        }
    }
    AppText {
        objectName: "statValue"
        text: card.value
        size: Theme.fontStat
        weight: Font.ExtraBold
    }
    AppText {
        text: "Connected Printers"
        size: Theme.fontBody
        color: Theme.muted
    }
}
