// The toolkit's floor for bench/console: a Qt Quick window with one Material button, nothing else.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Material"));
  QQmlApplicationEngine engine;
  engine.loadData(R"(
    import QtQuick
    import QtQuick.Controls
    import QtQuick.Controls.Material
    ApplicationWindow {
        width: 1440
        height: 900
        visible: true
        title: "Minimal"
        Material.theme: Material.Light
        Button {
            anchors.centerIn: parent
            text: "Print"
            highlighted: true
        }
    }
  )");
  if (engine.rootObjects().isEmpty()) return 1;
  return QGuiApplication::exec();
}
