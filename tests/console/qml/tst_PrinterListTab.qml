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

        PrinterListTab {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "PrinterListTab"
        when: windowShown

        function init() {
            TestHost.reset()
        }

        function fetch(records) {
            TestHost.setPrinters(records)
            AppProvider.fetchPrinters()
            tryCompare(AppProvider, "isLoading", false)
        }

        // The cards as they stand in the list, top to bottom.
        function cards(tab) {
            const list = findChild(tab, "printerList")
            const found = []
            const items = list.contentItem.children
            for (let i = 0; i < items.length; ++i)
                if (items[i].printer !== undefined)
                    found.push(items[i])
            return found.sort((a, b) => a.y - b.y)
        }

        function test_spinnerWhileLoading() {
            const tab = createTemporaryObject(tabComponent, root)
            fetch([{ name: "Old" }])
            TestHost.setHolding(true)
            AppProvider.fetchPrinters()
            verify(findChild(tab, "printersSpinner").visible)
            verify(!findChild(tab, "printerList").visible)
            verify(!findChild(tab, "emptyState").visible)
            tryVerify(() => TestHost.heldCalls() === 1)
            TestHost.release(0, [{ name: "New" }])
            tryCompare(AppProvider, "isLoading", false)
            verify(!findChild(tab, "printersSpinner").visible)
            tryCompare(findChild(tab, "printerList"), "count", 1)
            compare(findChild(cards(tab)[0], "printerTitle").text, "New")
        }

        function test_emptyState() {
            const tab = createTemporaryObject(tabComponent, root)
            fetch([])
            const empty = findChild(tab, "emptyState")
            verify(empty.visible)
            verify(!findChild(tab, "printerList").visible)
            const texts = []
            for (let i = 0; i < empty.children.length; ++i)
                texts.push(empty.children[i].text)
            verify(texts.indexOf("No printers discovered") >= 0)
        }

        function test_cardsInListOrder() {
            const tab = createTemporaryObject(tabComponent, root)
            fetch([
                { name: "Alpha", isDefault: true, paperWidth: 101.6, paperHeight: 152.4, location: "Desk" },
                { name: "Beta", paperWidth: 210, paperHeight: 297 },
                { name: "Gamma", isDefault: true },
                { paperWidth: 62, paperHeight: 29 }
            ])
            tryCompare(findChild(tab, "printerList"), "count", 4)
            const shown = cards(tab)
            const titles = shown.map(card => findChild(card, "printerTitle").text)
            compare(titles, ["Alpha", "Beta", "Gamma", "Unknown Printer"])
            compare(shown.map(card => card.isDefault), [true, false, true, false])
            compare(shown.map(card => findChild(card, "defaultBadge").visible), [true, false, true, false])
            compare(findChild(shown[0], "paperLine").text, "Paper: 102mm x 152mm")
            compare(findChild(shown[2], "paperLine").text, "Paper: unknown")
            // The card shows the app state's record itself, extra keys and all.
            compare(shown[0].printer.location, "Desk")
            // 16 units between cards.
            compare(shown[1].y - (shown[0].y + shown[0].height), 16)
        }

        function test_setAsDefaultMovesTheBadge() {
            const tab = createTemporaryObject(tabComponent, root)
            fetch([{ name: "Alpha", isDefault: true }, { name: "Beta" }])
            tryCompare(findChild(tab, "printerList"), "count", 2)
            mouseClick(findChild(cards(tab)[1], "setDefaultButton"))
            tryVerify(() => TestHost.defaultRequests().length === 1)
            compare(TestHost.defaultRequests(), ["Beta"])
            tryVerify(() => !AppProvider.isLoading && cards(tab).length === 2 && cards(tab)[1].isDefault)
            compare(cards(tab)[0].isDefault, false)
        }

        function test_refusedDefaultChangesNothing() {
            const tab = createTemporaryObject(tabComponent, root)
            fetch([{ name: "Alpha", isDefault: true }, { name: "Beta" }])
            TestHost.answerDefault(false)
            tryCompare(findChild(tab, "printerList"), "count", 2)
            const fetches = TestHost.calls("printerlist")
            mouseClick(findChild(cards(tab)[1], "setDefaultButton"))
            tryVerify(() => TestHost.defaultRequests().length === 1)
            wait(200)
            compare(TestHost.calls("printerlist"), fetches)
            compare(cards(tab)[0].isDefault, true)
        }

        function test_unnamedRecordMakesNoCall() {
            const tab = createTemporaryObject(tabComponent, root)
            fetch([{ paperWidth: 62, paperHeight: 29 }])
            tryCompare(findChild(tab, "printerList"), "count", 1)
            mouseClick(findChild(cards(tab)[0], "setDefaultButton"))
            wait(200)
            compare(TestHost.defaultRequests(), [])
        }

        function test_manyPrintersScroll() {
            const records = []
            for (let i = 0; i < 50; ++i)
                records.push({ name: "Printer " + i })
            const tab = createTemporaryObject(tabComponent, root)
            fetch(records)
            const list = findChild(tab, "printerList")
            tryCompare(list, "count", 50)
            verify(list.contentHeight > list.height)
            list.positionViewAtEnd()
            tryVerify(() => cards(tab).some(card => findChild(card, "printerTitle").text === "Printer 49"))
        }
    }
}
