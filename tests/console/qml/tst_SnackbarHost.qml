import QtQuick
import QtTest
import Tovra.Console

Item {
    id: root

    width: 1440
    height: 900

    SnackbarHost {
        id: host

        anchors.fill: parent
    }

    TestCase {
        name: "SnackbarHost"
        when: windowShown

        function cleanup() {
            Snackbars.clear()
        }

        function test_looks_data() {
            return [
                { tag: "default", tone: Snackbars.Default, floating: false, colour: Theme.snackbar },
                { tag: "error", tone: Snackbars.Error, floating: false, colour: Theme.error },
                { tag: "success", tone: Snackbars.Success, floating: false, colour: Theme.success },
                { tag: "floating", tone: Snackbars.Error, floating: true, colour: Theme.error }
            ]
        }

        function test_looks(data) {
            const bar = findChild(host, "snackbar")
            verify(!bar.visible)
            Snackbars.show("Restarting server on port 8080...", data.tone, data.floating)
            verify(bar.visible)
            compare(findChild(host, "snackbarText").text, "Restarting server on port 8080...")
            compare(String(bar.color), String(data.colour))
            const gap = host.height - (bar.y + bar.height)
            if (data.floating) {
                verify(gap > 0 && bar.x > 0 && bar.radius > 0)
            } else {
                compare(gap, 0)
                compare(bar.x, 0)
                compare(bar.width, host.width)
                compare(bar.radius, 0)
            }
        }

        function test_waitsBehindTheCurrentOne() {
            Snackbars.show("first")
            Snackbars.show("second", Snackbars.Success)
            compare(findChild(host, "snackbarText").text, "first")
            tryCompare(findChild(host, "snackbarText"), "text", "second", 4500)
            compare(String(findChild(host, "snackbar").color), String(Theme.success))
        }
    }
}
