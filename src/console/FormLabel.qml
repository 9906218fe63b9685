import QtQuick
import Tovra.Console

// The label above a control of a form.
AppText {
    size: 13
    weight: Font.DemiBold
    color: Theme.inkSoft
}
