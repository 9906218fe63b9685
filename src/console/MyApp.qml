import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tovra.Console

// The console's root: the window, its Material look, the design units and the start-up of the
// print service.
ApplicationWindow {
    id: root

    title: "Tovra SaaS"
    width: 1440
    height: 900
    minimumWidth: 960
    minimumHeight: 600
    visible: true
    color: Theme.page
    font.family: Theme.fontFamily

    Material.theme: Material.Light
    Material.primary: Theme.accent
    Material.accent: Theme.accent
    Material.foreground: Theme.ink

    Binding {
        target: Units.scale
        property: "windowSize"
        value: Qt.size(root.width, root.height)
    }

    // The start-up sequence runs once, before the first frame, without being waited for.
    Component.onCompleted: AppProvider.initServer(root)

    DashboardScreen {
        anchors.fill: parent
    }
}
