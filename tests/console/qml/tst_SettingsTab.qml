import QtQuick
import QtTest
import Tovra.Console
import Tovra.Testing

Item {
    id: root

    width: 1440
    height: 900

    Component {
        id: tabComponent

        Item {
            anchors.fill: parent

            SettingsTab {
                objectName: "tab"
                anchors.fill: parent
            }
            SnackbarHost {
                anchors.fill: parent
            }
        }
    }

    TestCase {
        name: "SettingsTab"
        when: windowShown

        function cleanup() {
            Snackbars.clear()
        }

        function item(holder, name) {
            const found = findChild(holder, name)
            verify(found, name)
            return found
        }

        function type(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Backspace)
            for (const character of text)
                keyClick(character)
        }

        function test_fieldShowsThePort() {
            const holder = createTemporaryObject(tabComponent, root)
            compare(item(holder, "portField").text, String(AppProvider.port))
        }

        // Enter in the field applies nothing.
        function test_enterDoesNothing() {
            const holder = createTemporaryObject(tabComponent, root)
            const port = AppProvider.port
            type(item(holder, "portField"), "8080")
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            verify(!item(holder, "snackbar").visible)
            compare(AppProvider.port, port)
        }

        // Both answers of Apply Changes are floating snackbars: red for a refused text, the
        // default colours for a port that is applied.
        function test_applyChanges_data() {
            return [
                { tag: "refused", text: "8080.0", message: "Please enter a valid port (1025-65534)",
                  colour: Theme.error, port: 0 },
                { tag: "accepted", text: " 0xFFFD ", message: "Restarting server on port 65533...",
                  colour: Theme.snackbar, port: 65533 }
            ]
        }

        function test_applyChanges(data) {
            const holder = createTemporaryObject(tabComponent, root)
            const before = AppProvider.port
            type(item(holder, "portField"), data.text)
            mouseClick(item(holder, "applyButton"))
            const bar = item(holder, "snackbar")
            verify(bar.visible)
            compare(item(holder, "snackbarText").text, data.message)
            compare(String(bar.color), String(data.colour))
            verify(bar.radius > 0 && bar.x > 0)
            verify(holder.height - (bar.y + bar.height) > 0)
            compare(item(holder, "portField").text, data.text)
            compare(AppProvider.port, data.port || before)
            if (data.port) {
                tryVerify(() => AppProvider.serverStatus.indexOf(String(data.port)) >= 0, 10000)
                AppProvider.setPort(before)
            }
        }
    }
}
