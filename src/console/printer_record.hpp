// How a printer record (a plain map from the host, as QML holds it) reads on a printer card; the
// operator layer's reading of records, for QML.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace tovra::console {

class PrinterRecord : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // True when the record has a name; only such a record can be made the default.
  Q_INVOKABLE static bool hasName(const QVariantMap& record);
  // The record's name, or "Unknown Printer".
  Q_INVOKABLE static QString title(const QVariantMap& record);
  // True only for a record whose "isDefault" is true; absent counts as false.
  Q_INVOKABLE static bool isDefault(const QVariantMap& record);
  // "Paper: 102mm x 152mm": both sizes to the nearest millimetre, a half going up; "Paper: unknown"
  // when either size is missing or not a number.
  Q_INVOKABLE static QString paperLine(const QVariantMap& record);
};

}  // namespace tovra::console
