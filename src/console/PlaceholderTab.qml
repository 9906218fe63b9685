import QtQuick
import Tovra.Console

// A tab that is not built yet: its glyph and title on an empty page.
Item {
    id: tab

    property string title
    property string glyph

    Column {
        anchors.centerIn: parent
        spacing: Units.h(12)

        Glyph {
            anchors.horizontalCenter: parent.horizontalCenter
            name: tab.glyph
            size: 56
            color: Theme.emptyGlyph
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: tab.title + " is coming soon"
            size: 16
            color: Theme.faint
        }
    }
}
