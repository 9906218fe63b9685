import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovra.Console

// Tab 2: choose a printer, one of its paper sizes or a custom size, and copies; preview the image
// in the page's proportions and send a test print.
TabPage {
    id: tab

    readonly property PlaygroundState tabState: PlaygroundState {
        onSnackbar: (text, tone) => Snackbars.show(text, tone, false)
    }

    spacing: 8

    AppText {
        text: "Admin Playground - Test Print"
        size: Theme.fontTitle
        weight: Font.Bold
    }
    AppText {
        text: "Select printer + page size, preview, then run a test print."
        size: Theme.fontBody
        color: Theme.muted
    }

    Item {
        width: 1
        height: Units.h(12)
    }

    Card {
        objectName: "controlsCard"
        width: parent.width
        spacing: 10

        FormLabel {
            text: "Printer"
        }
        Dropdown {
            objectName: "printerDropdown"
            Layout.fillWidth: true
            model: tab.tabState.printerLabels
            shown: tab.tabState.printerText
            onActivated: index => tab.tabState.choosePrinter(index)
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: Units.h(6)

            FormLabel {
                Layout.fillWidth: true
                text: "Page size (paper dimensions in mm)"
            }
            BusyIndicator {
                objectName: "sizesProgress"
                visible: tab.tabState.isLoadingSizes
                running: visible
                padding: 0
                Layout.preferredWidth: Units.r(20)
                Layout.preferredHeight: Units.r(20)
            }
        }
        Dropdown {
            objectName: "paperDropdown"
            Layout.fillWidth: true
            model: tab.tabState.paperLabels
            shown: tab.tabState.paperText
            onActivated: index => tab.tabState.choosePaper(tab.tabState.paperLabels[index])
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Units.w(16)

            ColumnLayout {
                Layout.fillWidth: true
                spacing: Units.h(6)

                FormLabel {
                    text: "Width (mm)"
                }
                FormField {
                    objectName: "widthField"
                    Layout.fillWidth: true
                    text: tab.tabState.widthText
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    onTextEdited: tab.tabState.editWidth(text)
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Units.h(6)

                FormLabel {
                    text: "Height (mm)"
                }
                FormField {
                    objectName: "heightField"
                    Layout.fillWidth: true
                    text: tab.tabState.heightText
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    onTextEdited: tab.tabState.editHeight(text)
                }
            }
        }

        RowLayout {
            Layout.topMargin: Units.h(6)
            spacing: Units.w(12)

            FormLabel {
                text: "Copies"
            }
            Dropdown {
                objectName: "copiesDropdown"
                Layout.preferredWidth: Units.w(96)
                model: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]
                currentIndex: tab.tabState.copies - 1
                shown: String(tab.tabState.copies)
                onActivated: index => tab.tabState.copies = index + 1
            }
            AppText {
                objectName: "copiesText"
                text: "Selected: " + tab.tabState.copies
                size: Theme.fontBody
                color: Theme.muted
            }
        }

        FormLabel {
            Layout.topMargin: Units.h(6)
            text: "Image URL"
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Units.w(12)

            FormField {
                objectName: "imageUrlField"
                Layout.fillWidth: true
                text: tab.tabState.imageUrlText
                placeholderText: "Paste an image URL (will be used for preview + print)"
                inputMethodHints: Qt.ImhUrlCharactersOnly
                onTextEdited: tab.tabState.imageUrlText = text
            }
            PillButton {
                objectName: "testPrintButton"
                Layout.preferredHeight: Units.h(44)
                text: "Test Print"
                glyph: "print"
                busy: tab.tabState.isTestPrinting
                onClicked: tab.tabState.testPrint()
            }
        }
    }

    Item {
        width: 1
        height: Units.h(12)
    }

    FormLabel {
        text: "Preview"
    }

    Card {
        objectName: "previewCard"
        width: Math.min(Units.w(700), 700, parent.width)
        padding: 20
        spacing: 12

        AppText {
            objectName: "previewCaption"
            text: tab.tabState.caption
            size: Theme.fontBody
            weight: Font.DemiBold
        }
        PreviewBox {
            objectName: "pageBox"
            Layout.fillWidth: true
            Layout.preferredHeight: width / ratio
            ratio: tab.tabState.previewRatio
            source: tab.tabState.previewUrl
        }
        AppText {
            Layout.fillWidth: true
            text: "Note: This is a visual aspect-ratio preview (mm ratio). Printer rendering may differ."
            size: Theme.fontSmall
            color: Theme.muted
            wrapMode: Text.Wrap
        }
    }
}
