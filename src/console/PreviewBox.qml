import QtQuick
import QtQuick.Controls
import Tovra.Console

// The page box of the preview: `ratio` wide to 1 high, rounded, with the image at `source`
// covering it (its own proportions kept, centred, cut at the rounded corners). A spinner stands in
// the middle while the image loads, a broken-image glyph when it cannot be loaded.
Item {
    id: box

    property real ratio: 1
    property url source
    readonly property real radius: Units.r(12)
    readonly property alias status: image.status

    implicitHeight: width / ratio

    // Loaded here, drawn by the canvas, which can clip to a rounded outline.
    Image {
        id: image

        objectName: "previewImage"
        visible: false
        source: box.source
        asynchronous: true
        cache: true
        onStatusChanged: canvas.requestPaint()
    }

    Canvas {
        id: canvas

        objectName: "previewCanvas"
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, box.radius, box.radius)
            ctx.clip()
            ctx.fillStyle = Theme.greyTint
            ctx.fillRect(0, 0, width, height)
            if (image.status !== Image.Ready || image.implicitWidth <= 0 || image.implicitHeight <= 0)
                return
            // Scaled until it fills the box both ways, centred; the rest is cut off.
            const scale = Math.max(width / image.implicitWidth, height / image.implicitHeight)
            const w = image.implicitWidth * scale
            const h = image.implicitHeight * scale
            ctx.drawImage(image, (width - w) / 2, (height - h) / 2, w, h)
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: box.radius
        color: "transparent"
        border.color: Theme.line
        border.width: 1
    }

    BusyIndicator {
        objectName: "previewSpinner"
        anchors.centerIn: parent
        visible: image.status === Image.Loading
        running: visible
    }

    Glyph {
        objectName: "brokenImage"
        anchors.centerIn: parent
        visible: image.status === Image.Error || image.status === Image.Null
        name: "broken_image"
        size: Theme.glyphPreview
        color: Theme.faint
    }
}
