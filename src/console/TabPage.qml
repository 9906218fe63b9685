import QtQuick
import QtQuick.Controls
import Tovra.Console

// A tab's page: its content in one column with insets of 32 on all sides, scrolling vertically
// when the window is too low for it. Spacing is in design units.
Flickable {
    id: page

    property real spacing: 0
    default property alias content: column.data

    contentWidth: width
    contentHeight: column.height + Units.h(64)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column

        x: Units.w(32)
        y: Units.h(32)
        width: page.width - Units.w(64)
        spacing: Units.h(page.spacing)
    }
}
