import QtQuick
import Tovra.Console

// Text in the console's type: Inter, sized in design units.
Text {
    property real size: 14
    property int weight: Font.Normal

    color: Theme.ink
    font.family: Theme.fontFamily
    font.pixelSize: Units.f(size)
    font.weight: weight
}
