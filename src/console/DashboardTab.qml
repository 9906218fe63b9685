import QtQuick
import QtQuick.Layouts
import Tovra.Console

// Tab 0: whether the print service listens, its status text, and the number of printers.
TabPage {
    id: tab

    readonly property bool running: AppProvider.isServerRunning

    spacing: 12

    SectionHeading {
        text: "Service Status"
    }

    Card {
        objectName: "statusCard"
        width: parent.width

        RowLayout {
            Layout.fillWidth: true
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
                    size: Theme.glyphStatus
                    color: tab.running ? Theme.success : Theme.error
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: Units.h(4)

                AppText {
                    objectName: "statusTitle"
                    text: tab.running ? "Server is Active & Listening" : "Server Offline"
                    size: Theme.fontHeading
                    weight: Font.Bold
                }
                AppText {
                    objectName: "statusLine"
                    Layout.fillWidth: true
                    text: AppProvider.serverStatus
                    size: Theme.fontBody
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
