// The console's QML warnings: written as Qt writes them, except the preview image's failures to
// load, which the preview shows itself.
#include "console/qml_warnings.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include "console/module.hpp"
#include "qt_test_main.hpp"

// Loads an image from a path that does not exist, once per data row, on an engine set up by
// writeQmlWarnings, and checks whether the warning comes out. Each run waits for the image's error
// status, so silence in the first row cannot just mean that loading has yet to fail.
class QmlWarningsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void imagesThatCannotBeLoaded_data() {
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<bool>("written");
    QTest::newRow("the preview's")
        << QByteArray(
               "import Tovra.Console\n"
               "PreviewBox { source: \"file:///nonexistent/label.png\" }\n")
        << false;
    QTest::newRow("any other") << QByteArray(
                                      "import QtQuick\n"
                                      "Image { source: \"file:///nonexistent/label.png\" }\n")
                               << true;
  }

  void imagesThatCannotBeLoaded() {
    QFETCH(QByteArray, qml);
    QFETCH(bool, written);
    tovra::console::registerConsoleModule();
    QQmlEngine engine;
    tovra::console::addConsoleImportPath(engine);
    tovra::console::writeQmlWarnings(engine);

    const QRegularExpression warning(QStringLiteral("Image: Cannot open: "));
    // Set before create(), which may already load a local file. ignoreMessage also fails the test
    // when the warning never comes, so both rows check something.
    if (written)
      QTest::ignoreMessage(QtWarningMsg, warning);
    else
      QTest::failOnWarning(warning);
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Image.qml")));
    // Declared after the engine, so the object is destroyed before it.
    std::unique_ptr<QObject> image(component.create());
    // Null when the QML has errors, such as an import that isn't found.
    QVERIFY2(image, qPrintable(component.errorString()));
    // Image.Error
    QTRY_COMPARE(image->property("status").toInt(), 3);
  }
};

TOVRA_QT_TEST(QmlWarningsTest);

#include "qml_warnings_test.moc"
