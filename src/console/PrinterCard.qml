import QtQuick
import QtQuick.Layouts
import Tovra.Console

// One printer: glyph tile, name and paper line, and either the DEFAULT badge or the
// "Set as Default" button, which fades in while the pointer is over the card.
Item {
    id: card

    // The record as the app state holds it; the card never changes it.
    property var printer: ({})
    property bool isDefault: false
    // True while a mouse pointer is over the card.
    property bool isHovered: false

    readonly property bool raised: isDefault || isHovered

    implicitHeight: Units.h(88)

    // A soft shadow: two rounded layers under the card, shown for the default card and on hover.
    Item {
        objectName: "cardShadow"
        anchors.fill: face
        opacity: card.raised ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.animationMs } }

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: Units.h(2)
            anchors.bottomMargin: -Units.h(6)
            anchors.leftMargin: -Units.w(3)
            anchors.rightMargin: -Units.w(3)
            radius: face.radius + Units.r(3)
            color: card.isDefault ? Theme.accentShadow : Theme.greyShadow
            opacity: 0.5
        }
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: Units.h(1)
            anchors.bottomMargin: -Units.h(3)
            radius: face.radius
            color: card.isDefault ? Theme.accentShadow : Theme.greyShadow
        }
    }

    Card {
        id: face

        objectName: "cardFace"
        anchors.fill: parent
        horizontalPadding: 20
        verticalPadding: 0
        border.width: card.isDefault ? 2 : 1
        border.color: card.isDefault ? Theme.accentHalf : card.isHovered ? Theme.lineHover : Theme.line
        Behavior on border.color { ColorAnimation { duration: Theme.animationMs } }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Units.w(16)

            Rectangle {
                objectName: "printerTile"
                Layout.preferredWidth: Units.r(48)
                Layout.preferredHeight: Units.r(48)
                radius: Units.r(10)
                color: card.isDefault ? Theme.accentTint : Theme.greyTint

                Glyph {
                    anchors.centerIn: parent
                    name: "print"
                    size: Theme.glyphIcon
                    color: card.isDefault ? Theme.accent : Theme.muted
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: Units.h(4)

                AppText {
                    objectName: "printerTitle"
                    Layout.fillWidth: true
                    text: PrinterRecord.title(card.printer)
                    size: Theme.fontItemTitle
                    weight: Font.Bold
                    elide: Text.ElideRight
                }
                AppText {
                    objectName: "paperLine"
                    text: PrinterRecord.paperLine(card.printer)
                    size: Theme.fontLabel
                    color: Theme.muted
                }
            }

            Rectangle {
                objectName: "defaultBadge"
                visible: card.isDefault
                implicitWidth: badgeRow.implicitWidth + Units.w(24)
                implicitHeight: badgeRow.implicitHeight + Units.h(12)
                radius: Units.r(16)
                color: Theme.accentTint
                border.color: Theme.accentBorder
                border.width: 1

                Row {
                    id: badgeRow

                    anchors.centerIn: parent
                    spacing: Units.w(6)

                    Glyph {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "check_circle"
                        size: Theme.glyphBadge
                        color: Theme.accent
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "DEFAULT"
                        size: Theme.fontSmall
                        weight: Font.Bold
                        color: Theme.accent
                        font.letterSpacing: 0.6
                    }
                }
            }

            // Only made transparent, never hidden or disabled: it keeps its place and still
            // takes a press (touch, keyboard) while it cannot be seen.
            PillButton {
                objectName: "setDefaultButton"
                visible: !card.isDefault
                text: "Set as Default"
                glyph: "star_outline"
                fill: Theme.greyTint
                ink: Theme.inkSoft
                opacity: card.isHovered ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Theme.animationMs } }
                onClicked: {
                    if (PrinterRecord.hasName(card.printer))
                        AppProvider.setDefaultPrinter(PrinterRecord.title(card.printer))
                }
            }
        }
    }

    HoverHandler {
        onHoveredChanged: card.isHovered = hovered
    }
}
