import QtQuick
import QtTest
import Tovra.Console
import Tovra.Testing

Item {
    id: root

    width: 1180
    height: 820

    Component {
        id: tabComponent

        DashboardTab {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "DashboardTab"
        when: windowShown

        function init() {
            TestHost.reset()
        }

        function fetch(records) {
            TestHost.setPrinters(records)
            AppProvider.fetchPrinters()
            tryCompare(AppProvider, "isLoading", false)
        }

        function test_statusCard_data() {
            return [
                { tag: "before the start-up result", status: "Initializing...", running: false },
                { tag: "port taken", running: false,
                  status: "Error: Port 4545 is already in use (Address already in use)." },
                { tag: "listening", status: "Tovra SaaS Engine running on port 4545", running: true }
            ]
        }

        function test_statusCard(data) {
            AppProvider.setServerInfo(data.status, data.running)
            const tab = createTemporaryObject(tabComponent, root)
            compare(findChild(tab, "statusTitle").text,
                    data.running ? "Server is Active & Listening" : "Server Offline")
            compare(findChild(tab, "statusLine").text, data.status)
            compare(findChild(tab, "retryButton").visible, !data.running)
            compare(findChild(tab, "retryButton").enabled, true)
            compare(String(findChild(tab, "statusIndicator").color),
                    String(data.running ? Theme.successTint : Theme.errorTint))
        }

        function test_followsTheAppStateWhileShown() {
            AppProvider.setServerInfo("Initializing...", false)
            const tab = createTemporaryObject(tabComponent, root)
            AppProvider.setServerInfo("Tovra SaaS Engine running on port 4545", true)
            compare(findChild(tab, "statusTitle").text, "Server is Active & Listening")
            compare(findChild(tab, "retryButton").visible, false)
        }

        function test_retryRunsTheStartUpAgain() {
            AppProvider.setServerInfo("Error: Port 4545 is already in use (Address already in use).", false)
            AppProvider.setPort(0)
            const tab = createTemporaryObject(tabComponent, root)
            mouseClick(findChild(tab, "retryButton"))
            tryCompare(findChild(tab, "statusTitle"), "text", "Server is Active & Listening", 10000)
            verify(findChild(tab, "statusLine").text.startsWith("Tovra SaaS Engine running on port "))
            AppProvider.setPort(4545)
        }

        function test_countsPrinters() {
            const tab = createTemporaryObject(tabComponent, root)
            fetch([])
            compare(findChild(tab, "statValue").text, "0")
            const many = []
            for (let i = 0; i < 60; ++i)
                many.push({ name: "P" + i })
            fetch(many)
            compare(findChild(tab, "statValue").text, "60")

            // While a fetch runs the count stays with the list held until the new one arrives.
            TestHost.setHolding(true)
            AppProvider.fetchPrinters()
            tryVerify(() => TestHost.heldCalls() === 1)
            compare(findChild(tab, "statValue").text, "60")
            TestHost.release(0, [{ name: "Only" }])
            tryCompare(AppProvider, "isLoading", false)
            compare(findChild(tab, "statValue").text, "1")
        }
    }
}
