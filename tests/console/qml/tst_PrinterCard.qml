import QtQuick
import QtTest
import Tovra.Console
import Tovra.Testing

Item {
    id: root

    width: 900
    height: 320

    PrinterCard {
        id: card

        x: 20
        y: 20
        width: 760
        printer: ({ name: "Dock", paperWidth: 101.6, paperHeight: 152.4 })
    }

    PrinterCard {
        id: defaultCard

        x: 20
        y: 140
        width: 760
        printer: ({ name: "Front", isDefault: true })
        isDefault: true
    }

    TestCase {
        name: "PrinterCard"
        when: windowShown

        function init() {
            TestHost.reset()
            mouseMove(root, 890, 310)
            tryCompare(findChild(card, "setDefaultButton"), "opacity", 0)
        }

        function test_hoverLookAndFade() {
            const button = findChild(card, "setDefaultButton")
            const face = findChild(card, "cardFace")
            compare(card.isHovered, false)
            compare(String(face.border.color), String(Theme.line))
            compare(findChild(card, "cardShadow").opacity, 0)

            mouseMove(card, 40, 40)
            compare(card.isHovered, true)
            // Fades in over 200 ms: part way after a little while, whole after it.
            wait(90)
            verify(button.opacity > 0 && button.opacity < 1, "opacity " + button.opacity)
            tryCompare(button, "opacity", 1, 500)
            tryCompare(face.border, "color", Theme.lineHover, 500)
            tryCompare(findChild(card, "cardShadow"), "opacity", 1, 500)

            // Over the button the pointer is still over the card.
            mouseMove(button, button.width / 2, button.height / 2)
            compare(card.isHovered, true)

            mouseMove(root, 890, 310)
            compare(card.isHovered, false)
            tryCompare(button, "opacity", 0, 500)
            tryCompare(face.border, "color", Theme.line, 500)
        }

        function test_pressableWhileTransparent() {
            const button = findChild(card, "setDefaultButton")
            compare(button.opacity, 0)
            verify(button.visible && button.enabled)
            button.forceActiveFocus()
            keyClick(Qt.Key_Space)
            tryVerify(() => TestHost.defaultRequests().length === 1)
            compare(TestHost.defaultRequests(), ["Dock"])
        }

        function test_defaultCard() {
            verify(findChild(defaultCard, "defaultBadge").visible)
            verify(!findChild(defaultCard, "setDefaultButton").visible)
            const face = findChild(defaultCard, "cardFace")
            compare(face.border.width, 2)
            compare(String(face.border.color), String(Theme.accentHalf))
            compare(findChild(defaultCard, "cardShadow").opacity, 1)
            compare(String(findChild(defaultCard, "printerTile").color), String(Theme.accentTint))
        }

        function test_texts_data() {
            return [
                { tag: "label", record: { name: "Dock", paperWidth: 101.6, paperHeight: 152.4 },
                  title: "Dock", paper: "Paper: 102mm x 152mm" },
                { tag: "no name", record: { paperWidth: 210, paperHeight: 297 },
                  title: "Unknown Printer", paper: "Paper: 210mm x 297mm" },
                { tag: "no height", record: { name: "Roll", paperWidth: 80 },
                  title: "Roll", paper: "Paper: unknown" }
            ]
        }

        function test_texts(data) {
            card.printer = data.record
            compare(findChild(card, "printerTitle").text, data.title)
            compare(findChild(card, "paperLine").text, data.paper)
        }

        function cleanupTestCase() {
            card.printer = { name: "Dock", paperWidth: 101.6, paperHeight: 152.4 }
        }
    }
}
