import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovra.Console

// Tab 3: the print service's port. Apply Changes stores a valid port and restarts the service on
// it; the outcome shows on the status tab.
Flickable {
    id: tab

    readonly property SettingsState tabState: SettingsState {
        root: tab.Window.window
        onSnackbar: (text, tone) => Snackbars.show(text, tone, true)
    }

    contentWidth: width
    contentHeight: column.height + Units.h(64)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}

    // One group of settings: its title, description and a card with its content.
    component SettingGroup: Column {
        id: group

        property string title
        property string description
        default property alias content: body.data

        spacing: Units.h(6)

        AppText {
            text: group.title
            size: Theme.fontHeading
            weight: Font.Bold
        }
        AppText {
            text: group.description
            size: Theme.fontBody
            color: Theme.muted
        }
        Item {
            width: 1
            height: Units.h(8)
        }
        Rectangle {
            width: group.width
            height: body.implicitHeight + Units.h(48)
            radius: Units.r(12)
            color: Theme.surface
            border.color: Theme.line
            border.width: 1

            // A faint shadow under the card.
            Rectangle {
                z: -1
                anchors.fill: parent
                anchors.topMargin: 2
                anchors.bottomMargin: -2
                radius: parent.radius
                color: Theme.greyShadow
                opacity: 0.5
            }

            ColumnLayout {
                id: body

                x: Units.w(24)
                y: Units.h(24)
                width: parent.width - Units.w(48)
                spacing: Units.h(12)
            }
        }
    }

    Column {
        id: column

        x: Units.w(32)
        y: Units.h(32)
        width: tab.width - Units.w(64)

        SettingGroup {
            objectName: "serverGroup"
            width: parent.width
            title: "Server Configuration"
            description: "Manage how the local print server operates."

            FormLabel {
                text: "Local Server Port"
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Units.w(12)

                FormField {
                    objectName: "portField"
                    Layout.fillWidth: true
                    glyph: "settings_ethernet"
                    text: tab.tabState.portText
                    placeholderText: "Enter Port (e.g. 4545)"
                    inputMethodHints: Qt.ImhDigitsOnly
                    onTextEdited: tab.tabState.portText = text
                }
                PillButton {
                    objectName: "applyButton"
                    Layout.preferredHeight: Units.h(44)
                    text: "Apply Changes"
                    onClicked: tab.tabState.applyChanges()
                }
            }
            RowLayout {
                spacing: Units.w(8)

                Glyph {
                    name: "info"
                    size: Theme.glyphInline
                    color: Theme.muted
                }
                AppText {
                    text: "Note: Changing the port will automatically restart the SaaS engine."
                    size: Theme.fontLabel
                    color: Theme.muted
                }
            }
        }
    }
}
