#include "console/qml_warnings.hpp"

#include <QByteArray>
#include <QList>
#include <QMessageLogger>
#include <QObject>
#include <QQmlEngine>
#include <QQmlError>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

namespace tovra::console {
namespace {

// The preview's image could not be loaded: the console's only image, in PreviewBox.qml. Such a
// warning comes from the image itself and names its type ("QML Image: ", or "QML QQuickImage: "
// as Qt 6.4 names it there); warnings about the file's bindings name none and are written.
bool shownByTheView(const QQmlError& error) {
  static const QUrl previewBox(QStringLiteral("qrc:/qt/qml/Tovra/Console/PreviewBox.qml"));
  static const QRegularExpression fromTheImage(QStringLiteral("^QML (QQuick)?Image: "));
  return error.url() == previewBox && fromTheImage.match(error.description()).hasMatch();
}

// As the engine writes a warning itself: through the message handler, with the file and line.
void write(const QQmlError& error) {
  const QByteArray file = error.url().toString().toUtf8();
  const QMessageLogger logger(file.constData(), error.line(), nullptr);
  switch (error.messageType()) {
    case QtDebugMsg:
      logger.debug().noquote().nospace() << error.toString();
      break;
    case QtInfoMsg:
      logger.info().noquote().nospace() << error.toString();
      break;
    case QtCriticalMsg:
      logger.critical().noquote().nospace() << error.toString();
      break;
    case QtWarningMsg:
    case QtFatalMsg:
      logger.warning().noquote().nospace() << error.toString();
      break;
  }
}

}  // namespace

void writeQmlWarnings(QQmlEngine& engine) {
  engine.setOutputWarningsToStandardError(false);
  QObject::connect(&engine, &QQmlEngine::warnings, &engine, [](const QList<QQmlError>& errors) {
    for (const QQmlError& error : errors)
      if (!shownByTheView(error)) write(error);
  });
}

}  // namespace tovra::console
