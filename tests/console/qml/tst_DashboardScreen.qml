import QtQuick
import QtQuick.Templates as T
import QtTest
import Tovra.Console
import Tovra.Testing

Item {
    id: root

    width: 1440
    height: 900

    Component {
        id: screenComponent

        DashboardScreen {
            anchors.fill: parent
        }
    }

    AsWrittenMetrics {
        id: asWritten
    }

    TestCase {
        name: "DashboardScreen"
        when: windowShown

        function init() {
            TestHost.reset()
        }

        function makeScreen() {
            const screen = createTemporaryObject(screenComponent, root)
            verify(screen)
            // Its own fetch after the first frame has come and gone.
            tryVerify(() => screen._firstFrameSeen)
            tryCompare(AppProvider, "isLoading", false)
            return screen
        }

        function entry(screen, index) {
            return findChild(screen, "navItem" + index)
        }

        // `item` and the items under it that are drawn (visible), in tree order.
        function shownItems(item) {
            const found = [item]
            for (let i = 0; i < item.children.length; ++i)
                if (item.children[i].visible)
                    found.push(...shownItems(item.children[i]))
            return found
        }

        function verifyDrawnAsWritten(label) {
            verify(asWritten.drawnAsWritten(label),
                   `"${label.text}" (${label.objectName}) is drawn ${label.contentWidth} wide, ` +
                   `${asWritten.advanceWidth} as written`)
        }

        function test_opensOnTheStatusTabAndFetchesOnceAfterTheFirstFrame() {
            const before = TestHost.calls("printerlist")
            const screen = createTemporaryObject(screenComponent, root)
            compare(screen.selectedIndex, 0)
            compare(findChild(screen, "headerTitle").text, "Dashboard Overview")
            verify(findChild(entry(screen, 0), "selectionBar").visible)
            tryVerify(() => TestHost.calls("printerlist") === before + 1)
            wait(300)
            compare(TestHost.calls("printerlist"), before + 1)
        }

        function test_navigation_data() {
            return [
                { tag: "Printers", index: 1, title: "Connected Printers", tab: "printerListTab" },
                { tag: "Admin Playground", index: 2, title: "Admin Playground", tab: "playgroundTab" },
                { tag: "Settings", index: 3, title: "App Settings", tab: "settingsTab" },
                { tag: "Dashboard again", index: 0, title: "Dashboard Overview", tab: "dashboardTab" }
            ]
        }

        function test_navigation(data) {
            const screen = makeScreen()
            const fetches = TestHost.calls("printerlist")
            if (data.index === 0)
                mouseClick(entry(screen, 1))
            mouseClick(entry(screen, data.index))

            compare(screen.selectedIndex, data.index)
            compare(findChild(screen, "headerTitle").text, data.title)
            for (const name of ["dashboardTab", "printerListTab", "playgroundTab", "settingsTab"])
                compare(findChild(screen, name).visible, name === data.tab, name)
            for (let i = 0; i < 4; ++i) {
                const selected = i === data.index
                compare(findChild(entry(screen, i), "selectionBar").visible, selected)
                const label = findChild(entry(screen, i), "navLabel")
                compare(label.font.weight, selected ? Font.Bold : Font.Medium)
                compare(String(label.color), String(selected ? Theme.accent : Theme.muted))
            }
            // Switching fetches nothing.
            compare(TestHost.calls("printerlist"), fetches)
        }

        function test_pressingTheSelectedEntryChangesNothing() {
            const screen = makeScreen()
            mouseClick(entry(screen, 0))
            compare(screen.selectedIndex, 0)
            compare(findChild(screen, "headerTitle").text, "Dashboard Overview")
        }

        function test_titleOutsideTheTable() {
            const screen = makeScreen()
            screen.selectedIndex = 7
            compare(findChild(screen, "headerTitle").text, "Tovra")
        }

        function test_refreshOnAnyTabUpdatesTheList() {
            const screen = makeScreen()
            mouseClick(entry(screen, 3))
            TestHost.setPrinters([{ name: "Fresh", paperWidth: 100, paperHeight: 150 }])
            const fetches = TestHost.calls("printerlist")
            mouseClick(findChild(screen, "refreshButton"))
            tryVerify(() => TestHost.calls("printerlist") === fetches + 1)
            tryCompare(AppProvider, "isLoading", false)
            compare(AppProvider.printers.count, 1)
            mouseClick(entry(screen, 1))
            const list = findChild(screen, "printerList")
            tryCompare(list, "count", 1)
        }

        function test_tabsKeepTheirStateAcrossSwitches() {
            const records = []
            for (let i = 0; i < 40; ++i)
                records.push({ name: "Printer " + i, paperWidth: 100, paperHeight: 150 })
            TestHost.setPrinters(records)
            const screen = makeScreen()
            mouseClick(entry(screen, 1))
            const list = findChild(screen, "printerList")
            tryCompare(list, "count", 40)
            list.contentY = 600
            mouseClick(entry(screen, 3))
            // Text typed into the port field and not applied.
            const field = findChild(screen, "portField")
            field.forceActiveFocus()
            field.selectAll()
            for (const character of "9191")
                keyClick(character)
            compare(field.text, "9191")
            mouseClick(entry(screen, 1))
            compare(findChild(screen, "printerList"), list)
            compare(list.contentY, 600)
            mouseClick(entry(screen, 3))
            compare(findChild(screen, "portField").text, "9191")
            compare(AppProvider.port, 4545)
        }

        // On every tab, each text of each button is drawn as written, not in the capitals that the
        // Material style gives buttons.
        function test_buttonsShowTheirTextAsWritten() {
            AppProvider.setServerInfo("Error: Port 4545 is already in use (Address already in use).", false)
            TestHost.setPrinters([{ name: "Front", isDefault: true }, { name: "Dock" }])
            const screen = makeScreen()
            const texts = []
            for (let i = 0; i < 4; ++i) {
                mouseClick(entry(screen, i))
                waitForRendering(screen)
                for (const button of shownItems(screen).filter(item => item instanceof T.AbstractButton)) {
                    for (const label of shownItems(button.contentItem).filter(item => item instanceof Text)) {
                        verifyDrawnAsWritten(label)
                        texts.push(label.text)
                    }
                }
            }
            for (const text of ["Retry Connection", "Set as Default", "Test Print", "Apply Changes", "Admin Playground"])
                verify(texts.indexOf(text) >= 0, text)
        }

        // Names and texts from outside (a printer's and a paper's name, the status text, a
        // message) are drawn as written, never read as markup.
        function test_outsideTextIsDrawnAsWritten() {
            const marked = "<b>Bold</b> &amp; <i>x</i>"
            AppProvider.setServerInfo(marked, false)
            TestHost.setPrinters([{ name: marked, paperWidth: 100, paperHeight: 150 }])
            TestHost.setPaperSizes(marked, [{ name: marked, width: 100, height: 150 }])
            const screen = makeScreen()
            verifyDrawnAsWritten(findChild(screen, "statusLine"))

            mouseClick(entry(screen, 1))
            tryVerify(() => findChild(screen, "printerTitle") !== null)
            verifyDrawnAsWritten(findChild(screen, "printerTitle"))

            mouseClick(entry(screen, 2))
            const tab = findChild(screen, "playgroundTab")
            findChild(screen, "printerDropdown").activated(0)
            tryVerify(() => !tab.tabState.isLoadingSizes && tab.tabState.paperText === marked)
            verifyDrawnAsWritten(findChild(screen, "previewCaption"))
            for (const name of ["printerDropdown", "paperDropdown"]) {
                const box = findChild(screen, name)
                verifyDrawnAsWritten(box.contentItem)
                box.popup.open()
                tryCompare(box.popup, "opened", true)
                const entries = shownItems(box.popup.contentItem)
                    .filter(item => item instanceof Text && item.text === marked)
                compare(entries.length, 1, name)
                verifyDrawnAsWritten(entries[0])
                box.popup.close()
                tryCompare(box.popup, "visible", false)
            }

            Snackbars.show(marked)
            verifyDrawnAsWritten(findChild(screen, "snackbarText"))
            Snackbars.clear()
        }

        function test_sizesFollowTheWindow() {
            const screen = makeScreen()
            const sidebar = findChild(screen, "sidebar")
            compare(sidebar.width, 260)
            Units.scale.windowSize = Qt.size(2880, 1800)
            compare(sidebar.width, 520)
            compare(entry(screen, 0).height, 104)
            Units.scale.windowSize = Qt.size(1440, 600)
            compare(sidebar.width, 260)
            compare(entry(screen, 0).height, 52 * 700 / 900)
            Units.scale.windowSize = Qt.size(1440, 900)
        }
    }
}
