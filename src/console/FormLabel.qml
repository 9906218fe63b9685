import QtQuick
import Tovra.Console

// The label above a control of a form.
AppText {
    size: Theme.fontLabel
    weight: Font.DemiBold
    color: Theme.inkSoft
}
