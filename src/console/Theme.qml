pragma Singleton
import QtQuick

// The console's named colours, type and glyph sizes: change the look here. Sizes are in design
// units; the views convert them with Units.f.
QtObject {
    readonly property color accent: "#4F46E5"
    readonly property color secondary: "#0EA5E9"
    readonly property color surface: "#FFFFFF"
    readonly property color page: "#F1F5F9"
    readonly property color ink: "#0F172A"
    readonly property color inkSoft: "#334155"
    readonly property color muted: "#64748B"
    readonly property color faint: "#94A3B8"
    readonly property color line: "#E2E8F0"
    readonly property color lineHover: "#CBD5E1"
    readonly property color accentTint: "#EEF2FF"
    readonly property color accentBorder: "#C7D2FE"
    readonly property color accentHalf: "#804F46E5"
    readonly property color accentShadow: "#1F4F46E5"
    readonly property color greyShadow: "#1A0F172A"
    readonly property color greyTint: "#F1F5F9"
    readonly property color skyTint: "#E0F2FE"
    readonly property color success: "#16A34A"
    readonly property color successTint: "#DCFCE7"
    readonly property color error: "#DC2626"
    readonly property color errorTint: "#FEE2E2"
    readonly property color snackbar: "#323232"
    readonly property color emptyGlyph: "#CBD5E1"

    readonly property string fontFamily: "Inter"
    readonly property string iconFamily: "Material Icons Round"

    // Type sizes.
    readonly property real fontSmall: 12      // the tagline, section headings, the badge, the preview note
    readonly property real fontLabel: 13      // form labels, a printer's paper line, the port note
    readonly property real fontBody: 14       // body text, fields, dropdowns, buttons, messages
    readonly property real fontNav: 15        // the sidebar's entries
    readonly property real fontItemTitle: 16  // a printer's name, the empty list's text
    readonly property real fontHeading: 18    // a card's heading: the service status, a group
    readonly property real fontHeader: 20     // the header's title
    readonly property real fontTitle: 22      // a tab's title
    readonly property real fontBrand: 24      // the brand name
    readonly property real fontStat: 32       // the statistics value

    // Glyph sizes.
    readonly property real glyphBadge: 16     // in the DEFAULT badge
    readonly property real glyphInline: 18    // beside a button's text or a note
    readonly property real glyphControl: 20   // in the sidebar's entries and the fields
    readonly property real glyphIcon: 24      // the refresh button, tiles, the "more" glyph
    readonly property real glyphStatTile: 26  // on the statistics card's tile
    readonly property real glyphBrand: 28     // beside the brand name
    readonly property real glyphStatus: 30    // in the status indicator
    readonly property real glyphPreview: 48   // the preview's broken image
    readonly property real glyphEmpty: 72     // the crossed-out printer of an empty list

    readonly property int animationMs: 200
}
