import QtQuick
import QtQuick.Layouts
import Tovra.Console

// Tab 3: the print service's port. Apply Changes stores a valid port and restarts the service on
// it; the outcome shows on the status tab.
TabPage {
    id: tab

    readonly property SettingsState tabState: SettingsState {
        root: tab.Window.window
        onSnackbar: (text, tone) => Snackbars.show(text, tone, true)
    }

    // One group of settings: its title, description and a card with its content.
    component SettingGroup: Column {
        id: group

        property string title
        property string description
        default property alias content: body.content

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
        Card {
            id: body

            width: group.width
            spacing: 12
            shadow: true
        }
    }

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
