import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovra.Console

// The main screen: the sidebar with the brand and four entries, the header with the selected
// tab's title and the refresh button, and the four tabs, all kept alive, one of them shown.
Rectangle {
    id: screen

    // Set only by the sidebar's entries.
    property int selectedIndex: 0

    // The tab table: the sidebar's entries, the header's titles and the tabs, in index order.
    readonly property var entries: [
        { label: "Dashboard", glyph: "dashboard", title: "Dashboard Overview", tab: dashboardTab },
        { label: "Printers", glyph: "print", title: "Connected Printers", tab: printerListTab },
        { label: "Admin Playground", glyph: "playlist_play", title: "Admin Playground", tab: playgroundTab },
        { label: "Settings", glyph: "settings", title: "App Settings", tab: settingsTab }
    ]

    Component {
        id: dashboardTab

        DashboardTab {
            objectName: "dashboardTab"
        }
    }
    Component {
        id: printerListTab

        PrinterListTab {
            objectName: "printerListTab"
        }
    }
    Component {
        id: playgroundTab

        PlaygroundTestPrintTab {
            objectName: "playgroundTab"
        }
    }
    Component {
        id: settingsTab

        SettingsTab {
            objectName: "settingsTab"
        }
    }

    function _getAppTitle() {
        return selectedIndex >= 0 && selectedIndex < entries.length ? entries[selectedIndex].title : "Tovra"
    }

    objectName: "dashboardScreen"
    color: Theme.page

    // One printer fetch, right after the screen's first frame.
    readonly property bool _firstFrameSeen: firstFrame.seen
    FirstFrame {
        id: firstFrame

        window: screen.Window.window
        onDrawn: AppProvider.fetchPrinters()
    }

    Rectangle {
        id: sidebar

        objectName: "sidebar"
        width: Units.w(260)
        height: parent.height
        color: Theme.surface

        Column {
            width: parent.width

            Item {
                width: parent.width
                height: brand.height + Units.h(32 + 28)

                Column {
                    id: brand

                    x: Units.w(24)
                    y: Units.h(32)
                    width: parent.width - Units.w(48)
                    spacing: Units.h(6)

                    Row {
                        spacing: Units.w(10)

                        Glyph {
                            name: "print"
                            size: Theme.glyphBrand
                            color: Theme.accent
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        AppText {
                            text: "Marvesk"
                            size: Theme.fontBrand
                            weight: Font.Black
                            color: Theme.ink
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    AppText {
                        width: parent.width
                        text: "Silent printing for modern businesses."
                        size: Theme.fontSmall
                        color: Theme.muted
                        wrapMode: Text.WordWrap
                    }
                }
            }

            Repeater {
                model: screen.entries

                NavItem {
                    required property int index
                    required property var modelData

                    objectName: "navItem" + index
                    width: sidebar.width
                    label: modelData.label
                    glyph: modelData.glyph
                    selected: screen.selectedIndex === index
                    onClicked: screen.selectedIndex = index
                }
            }
        }
    }

    Rectangle {
        id: sidebarLine

        x: sidebar.width
        width: 1
        height: parent.height
        color: Theme.line
    }

    Item {
        id: content

        anchors.left: sidebarLine.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Rectangle {
            id: header

            width: parent.width
            height: Units.h(80)
            color: Theme.surface

            AppText {
                objectName: "headerTitle"
                anchors.left: parent.left
                anchors.leftMargin: Units.w(32)
                anchors.verticalCenter: parent.verticalCenter
                text: screen._getAppTitle()
                size: Theme.fontHeader
                weight: Font.Bold
            }

            ToolButton {
                objectName: "refreshButton"
                anchors.right: parent.right
                anchors.rightMargin: Units.w(32) - leftPadding
                anchors.verticalCenter: parent.verticalCenter
                contentItem: Glyph {
                    name: "refresh"
                    size: Theme.glyphIcon
                    color: Theme.muted
                }
                onClicked: AppProvider.fetchPrinters()
            }
        }

        Rectangle {
            id: headerLine

            anchors.top: header.bottom
            width: parent.width
            height: 1
            color: Theme.line
        }

        // The tab on show is made with the screen; the others right after its first frame, so
        // that the window appears sooner. Once made, every tab lives as long as the screen.
        StackLayout {
            objectName: "tabs"
            anchors.top: headerLine.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            currentIndex: screen.selectedIndex

            Repeater {
                model: screen.entries

                Loader {
                    required property int index
                    required property var modelData

                    // Made when first shown or once the first frame has been drawn, and never
                    // unmade. Set rather than bound: a binding that the loading itself changes
                    // would be evaluated again while it is being written (a binding loop).
                    readonly property bool wanted: screen._firstFrameSeen || screen.selectedIndex === index

                    active: false
                    onWantedChanged: if (wanted) active = true
                    Component.onCompleted: active = wanted
                    sourceComponent: modelData.tab
                }
            }
        }
    }

    SnackbarHost {
        anchors.fill: parent
    }
}
