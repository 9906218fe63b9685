import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovra.Console

// Tab 0: whether the print service listens, its status text, and the number of printers.
Flickable {
    id: tab

    readonly property bool running: AppProvider.isServerRunning

    contentWidth: width
    contentHeight: column.height + Units.h(64)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column

        x: Units.w(32)
        y: Units.h(32)
        width: tab.width - Units.w(64)
        spacing: Units.h(12)

        SectionHeading {
            text: "Service Status"
        }

        Rectangle {
            objectName: "statusCard"
            width: parent.width
            height: statusRow.implicitHeight + Units.h(48)
            radius: Units.r(12)
            color: Theme.surface
            border.color: Theme.line
            border.width: 1

            RowLayout {
                id: statusRow

                anchors.fill: parent
                anchors.leftMargin: Units.w(24)
                anchors.rightMargin: Units.w(24)
                anchors.topMargin: Units.h(24)
                anchors.bottomMargin: Units.h(24)
                spacing: Units.w(20)

                Rectangle {
                    objectName: "statusIndicator"
                    Layout.preferredWidth: Units.r(56)
                    Layout.preferredHeight: Units.r(56)
                    radius: width / 2
                    color: tab.running ? Theme.successTint : Theme.errorTint

                    Glyph {
                        anchors.centerIn: parent
                        name: tab.running ? "check_circle" : "error"
                        size: 30
                        color: tab.running ? Theme.success : Theme.error
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Units.h(4)

                    AppText {
                        objectName: "statusTitle"
                        text: tab.running ? "Server is Active & Listening" : "Server Offline"
                        size: 18
                        weight: Font.Bold
                    }
                    AppText {
                        objectName: "statusLine"
                        Layout.fillWidth: true
                        text: AppProvider.serverStatus
                        size: 14
                        color: Theme.muted
                        wrapMode: Text.Wrap
                    }
                }

                PillButton {
                    objectName: "retryButton"
                    visible: !tab.running
                    text: "Retry Connection"
                    glyph: "refresh"
                    // Runs the start-up sequence again on the app state's port.
                    onClicked: AppProvider.initServer(tab.Window.window)
                }
            }
        }

        Item {
            width: 1
            height: Units.h(20)
        }

        SectionHeading {
            text: "Statistics"
        }

        StatCard {
            objectName: "statCard"
            width: parent.width
            value: AppProvider.printers.count
        }
    }
}
