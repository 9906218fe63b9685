import QtQuick
import Tovra.Console

// The statistics card: a printer tile and a "more" glyph, the value in large heavy type and the
// label "Connected Printers" under it.
Rectangle {
    id: card

    property string value

    implicitHeight: body.height + Units.h(48)
    radius: Units.r(12)
    color: Theme.surface
    border.color: Theme.line
    border.width: 1

    Column {
        id: body

        x: Units.w(24)
        y: Units.h(24)
        width: parent.width - Units.w(48)
        spacing: Units.h(8)

        Item {
            width: parent.width
            height: tile.height + Units.h(8)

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
}
