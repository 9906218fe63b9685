import QtQuick
import Tovra.Console

AppText {
    size: Theme.fontSmall
    weight: Font.Bold
    color: Theme.muted
    font.letterSpacing: 1.2
}
