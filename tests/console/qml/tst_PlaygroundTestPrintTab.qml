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

            PlaygroundTestPrintTab {
                objectName: "tab"
                anchors.fill: parent
            }
            SnackbarHost {
                anchors.fill: parent
            }
        }
    }

    TestCase {
        name: "PlaygroundTestPrintTab"
        when: windowShown

        function init() {
            TestHost.reset()
            Snackbars.clear()
        }

        function cleanup() {
            Snackbars.clear()
        }

        function makeTab(printers) {
            TestHost.setPrinters(printers || [])
            AppProvider.fetchPrinters()
            tryCompare(AppProvider, "isLoading", false)
            const holder = createTemporaryObject(tabComponent, root)
            verify(holder)
            return holder
        }

        function item(holder, name) {
            const found = findChild(holder, name)
            verify(found, name)
            return found
        }

        // Replaces the field's text by typing, as the operator would.
        function type(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Backspace)
            for (const character of text)
                keyClick(character)
        }

        function choosePrinter(holder, index) {
            const tab = item(holder, "tab")
            item(holder, "printerDropdown").activated(index)
            tryVerify(() => !tab.tabState.isLoadingSizes)
        }

        function test_atCreation() {
            const holder = makeTab()
            compare(item(holder, "previewCaption").text, "Paper \u2022 101.6mm x 152.4mm")
            compare(item(holder, "printerDropdown").displayText, "Select a printer")
            compare(item(holder, "paperDropdown").displayText, "Select paper size")
            compare(item(holder, "paperDropdown").count, 1)
            compare(item(holder, "widthField").text, "101.6")
            compare(item(holder, "copiesText").text, "Selected: 1")
            verify(!item(holder, "buttonProgress").visible)
        }

        // The page box follows the two numbers: upright 2 to 3 for a 4 x 6 inch label, a square
        // where the ratio is zero, negative or cannot be had.
        function test_pageBox_data() {
            return [
                { tag: "4 x 6 label", width: "101.6", height: "152.4", ratio: 101.6 / 152.4,
                  caption: "Custom \u2022 101.6mm x 152.4mm" },
                { tag: "landscape", width: "297", height: "210", ratio: 297 / 210,
                  caption: "Custom \u2022 297.0mm x 210.0mm" },
                { tag: "height 0", width: "101.6", height: "0", ratio: 1,
                  caption: "Custom \u2022 101.6mm x 0.0mm" },
                { tag: "width 0", width: "0", height: "152.4", ratio: 1,
                  caption: "Custom \u2022 0.0mm x 152.4mm" },
                { tag: "negative width", width: "-50", height: "100", ratio: 1,
                  caption: "Custom \u2022 -50.0mm x 100.0mm" },
                { tag: "text that is no number", width: "abc", height: "80", ratio: 101.6 / 80,
                  caption: "Custom \u2022 101.6mm x 80.0mm" },
                { tag: "rounded caption", width: "80.26", height: "120", ratio: 80.26 / 120,
                  caption: "Custom \u2022 80.3mm x 120.0mm" }
            ]
        }

        function test_pageBox(data) {
            const holder = makeTab()
            type(item(holder, "heightField"), data.height)
            type(item(holder, "widthField"), data.width)
            compare(item(holder, "widthField").text, data.width)
            compare(item(holder, "previewCaption").text, data.caption)
            const box = item(holder, "pageBox")
            verify(box.width > 0)
            // Laid out again before the next frame.
            tryVerify(() => Math.abs(box.width / box.height - data.ratio) < 0.01, 2000,
                      "ratio " + box.width / box.height)
            // As wide as the card's content; the card never wider than 700.
            verify(item(holder, "previewCard").width <= 700)
        }

        function test_choosingAPrinterSelectsItsFirstSize() {
            const holder = makeTab([{ name: "Labels" }, { location: "Hall" }])
            TestHost.setPaperSizes("Labels", [{ name: "A4", width: 210, height: 297 },
                                              { name: "Letter", width: 215.9, height: 279.4 }])
            const printers = item(holder, "printerDropdown")
            compare(printers.model, ["Labels", "Unknown"])
            // The record without a name changes nothing.
            printers.activated(1)
            compare(printers.displayText, "Select a printer")
            compare(TestHost.paperSizeRequests(), [])

            choosePrinter(holder, 0)
            compare(printers.displayText, "Labels")
            const papers = item(holder, "paperDropdown")
            compare(papers.model, ["A4", "Letter", "Custom"])
            compare(papers.displayText, "A4")
            compare(item(holder, "widthField").text, "210.0")
            compare(item(holder, "heightField").text, "297.0")
            compare(item(holder, "previewCaption").text, "A4 \u2022 210.0mm x 297.0mm")
            const box = item(holder, "pageBox")
            tryVerify(() => Math.abs(box.width / box.height - 210 / 297) < 0.01)

            // Typing in a field makes the choice "Custom".
            type(item(holder, "widthField"), "200")
            compare(papers.displayText, "Custom")
            compare(item(holder, "previewCaption").text, "Custom \u2022 200.0mm x 297.0mm")
            papers.activated(1)
            compare(item(holder, "previewCaption").text, "Letter \u2022 215.9mm x 279.4mm")
        }

        function test_copies() {
            const holder = makeTab()
            item(holder, "copiesDropdown").activated(2)
            compare(item(holder, "copiesText").text, "Selected: 3")
            compare(item(holder, "copiesDropdown").displayText, "3")
        }

        // A check that fails shows its message in the standard snackbar and no progress.
        function test_checkFailure() {
            const holder = makeTab([{ name: "Labels" }])
            mouseClick(item(holder, "testPrintButton"))
            verify(!item(holder, "buttonProgress").visible)
            const bar = item(holder, "snackbar")
            verify(bar.visible)
            compare(item(holder, "snackbarText").text, "Select a printer first.")
            compare(String(bar.color), String(Theme.snackbar))
            compare(bar.radius, 0)
            compare(bar.x, 0)
        }

        // While a print runs the button shows a spinner in place of its label; a failed download
        // ends in the red, standard snackbar.
        function test_printProgressAndFailure() {
            const holder = makeTab([{ name: "Labels" }])
            choosePrinter(holder, 0)
            type(item(holder, "imageUrlField"), "http://127.0.0.1:9/label.png")
            const button = item(holder, "testPrintButton")
            mouseClick(button)
            verify(item(holder, "buttonProgress").visible)
            const bar = item(holder, "snackbar")
            tryVerify(() => bar.visible, 10000)
            verify(item(holder, "snackbarText").text.startsWith("Test Print failed: "))
            compare(String(bar.color), String(Theme.error))
            compare(bar.radius, 0)
            verify(!item(holder, "buttonProgress").visible)
        }

        // The preview takes the URL at the next redraw; one that cannot be loaded shows the
        // broken-image glyph.
        function test_previewOfAnImageThatCannotBeLoaded() {
            const holder = makeTab([{ name: "Labels" }])
            type(item(holder, "imageUrlField"), "file:///nonexistent/label.png")
            const box = item(holder, "pageBox")
            compare(String(box.source), "https://picsum.photos/id/237/800/1200")
            item(holder, "copiesDropdown").activated(1)
            compare(String(box.source), "file:///nonexistent/label.png")
            tryVerify(() => item(holder, "brokenImage").visible)
            verify(!item(holder, "previewSpinner").visible)
            type(item(holder, "imageUrlField"), "   ")
            item(holder, "copiesDropdown").activated(0)
            compare(String(box.source), "")
            verify(item(holder, "brokenImage").visible)
        }
    }
}
