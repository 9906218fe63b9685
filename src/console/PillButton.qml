import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovra.Console

// A filled button with rounded corners, a glyph before its text and Material's press ripple.
// While `busy`, a small spinner in the text's colour stands in place of the text.
T.Button {
    id: control

    property string glyph
    property bool busy: false
    property color fill: Theme.accent
    property color ink: "white"

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(Units.h(40), implicitContentHeight + topPadding + bottomPadding)
    leftPadding: Units.w(16)
    rightPadding: Units.w(18)
    topPadding: Units.h(8)
    bottomPadding: Units.h(8)
    hoverEnabled: true
    font.family: Theme.fontFamily
    font.pixelSize: Units.f(Theme.fontBody)
    font.weight: Font.DemiBold
    // As written: the Material style would set every button's text in capitals.
    font.capitalization: Font.MixedCase

    contentItem: RowLayout {
        spacing: Units.w(8)

        Glyph {
            visible: control.glyph !== ""
            name: control.glyph
            size: Theme.glyphInline
            color: control.ink
        }
        Text {
            id: label

            visible: !control.busy
            text: control.text
            font: control.font
            color: control.ink
        }
        BusyIndicator {
            objectName: "buttonProgress"
            visible: control.busy
            running: control.busy
            Layout.preferredWidth: Units.r(22)
            Layout.preferredHeight: Units.r(22)
            padding: 0
            Material.accent: control.ink
        }
    }

    background: Rectangle {
        radius: Units.r(10)
        color: control.fill

        Ripple {
            width: parent.width
            height: parent.height
            clipRadius: parent.radius
            pressed: control.pressed
            anchor: control
            active: control.down || control.visualFocus || control.hovered
            color: control.Material.rippleColor
        }
    }
}
