import QtQuick
import Tovra.Console

// Shows the current message of Snackbars across the bottom edge of the main screen, or, for a
// floating one, clear of the edge with rounded corners.
Item {
    id: host

    readonly property real inset: Snackbars.floating ? Units.w(16) : 0

    Rectangle {
        id: bar

        objectName: "snackbar"
        visible: Snackbars.showing
        x: host.inset
        width: host.width - 2 * host.inset
        height: message.implicitHeight + Units.h(28)
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Snackbars.floating ? Units.h(16) : 0
        radius: Snackbars.floating ? Units.r(8) : 0
        color: Snackbars.tone === Snackbars.Error ? Theme.error
             : Snackbars.tone === Snackbars.Success ? Theme.success : Theme.snackbar

        AppText {
            id: message

            objectName: "snackbarText"
            anchors.verticalCenter: parent.verticalCenter
            x: Units.w(20)
            width: parent.width - Units.w(40)
            text: Snackbars.text
            color: "white"
            size: Theme.fontBody
            wrapMode: Text.Wrap
        }
    }
}
