import QtQuick
import QtQuick.Controls
import Tovra.Console

// Tab 1: a spinner while printers are fetched, "No printers discovered" when there are none, or
// one card per printer record in the app state's order.
Item {
    id: tab

    BusyIndicator {
        objectName: "printersSpinner"
        anchors.centerIn: parent
        running: AppProvider.isLoading
        visible: running
    }

    Column {
        objectName: "emptyState"
        anchors.centerIn: parent
        spacing: Units.h(12)
        visible: !AppProvider.isLoading && AppProvider.printers.count === 0

        Glyph {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "print_disabled"
            size: Theme.glyphEmpty
            color: Theme.emptyGlyph
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No printers discovered"
            size: Theme.fontItemTitle
            color: Theme.faint
        }
    }

    ListView {
        id: list

        objectName: "printerList"
        anchors.fill: parent
        leftMargin: Units.w(32)
        rightMargin: Units.w(32)
        topMargin: Units.h(32)
        bottomMargin: Units.h(32)
        spacing: Units.h(16)
        visible: !AppProvider.isLoading && AppProvider.printers.count > 0
        // Each fetch empties the list, so every card is made anew once the new list is in.
        model: AppProvider.isLoading ? null : AppProvider.printers
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: PrinterCard {
            required property var record
            required isDefault

            width: list.width - list.leftMargin - list.rightMargin
            printer: record
        }
    }
}
