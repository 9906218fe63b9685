import QtQuick
import Tovra.Console

AppText {
    size: 12
    weight: Font.Bold
    color: Theme.muted
    font.letterSpacing: 1.2
}
