import QtQuick
import QtQuick.Layouts
import Tovra.Console

// A white card with rounded corners and a light border, optionally over a faint shadow. Its
// content stands in a column inside the padding and gives the card its height. Padding and
// spacing are in design units.
Rectangle {
    id: card

    property real padding: 24
    property real horizontalPadding: padding
    property real verticalPadding: padding
    property real spacing: 0
    property bool shadow: false
    default property alias content: body.data

    implicitHeight: body.implicitHeight + Units.h(2 * verticalPadding)
    radius: Units.r(12)
    color: Theme.surface
    border.color: Theme.line
    border.width: 1

    Rectangle {
        visible: card.shadow
        z: -1
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: card.radius
        color: Theme.greyShadow
        opacity: 0.5
    }

    ColumnLayout {
        id: body

        anchors.fill: parent
        anchors.leftMargin: Units.w(card.horizontalPadding)
        anchors.rightMargin: Units.w(card.horizontalPadding)
        anchors.topMargin: Units.h(card.verticalPadding)
        anchors.bottomMargin: Units.h(card.verticalPadding)
        spacing: Units.h(card.spacing)
    }
}
