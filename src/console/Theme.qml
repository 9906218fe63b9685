pragma Singleton
import QtQuick

// The console's named colours and type: change the look here.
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

    readonly property int animationMs: 200
}
