import QtQuick

// The width of a text as it is written, neither set in capitals by its font nor read as markup:
// what a text item draws is compared with it.
TextMetrics {
    // True when `label` (a Text, or a text field's input) draws its text as it is written.
    function drawnAsWritten(label) {
        font = label.font
        font.capitalization = Font.MixedCase
        text = label.text
        return Math.abs(label.contentWidth - advanceWidth) < 0.5
    }
}
