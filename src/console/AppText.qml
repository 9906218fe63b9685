import QtQuick
import Tovra.Console

// Text in the console's type: Inter, sized in design units. Drawn as written: names and messages
// from outside (printers, papers, hosts) may hold tags, which must neither style the text nor
// make the console load what they point to.
Text {
    property real size: Theme.fontBody
    property int weight: Font.Normal

    textFormat: Text.PlainText
    color: Theme.ink
    font.family: Theme.fontFamily
    font.pixelSize: Units.f(size)
    font.weight: weight
}
