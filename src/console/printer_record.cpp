/*
 * Reads printer maps whose values may be missing or of another type, and turns them into the texts
 * and flags of a printer card. Each reader checks the stored value first and falls back to a fixed
 * answer, so an incomplete record still gives something to show.
 */
#include "console/printer_record.hpp"

#include <cmath>
#include <optional>

namespace tovra::ui {

std::optional<double> recordNumber(const QVariantMap& record, const QString& key) {
  const QVariant value = record.value(key);
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
      const double number = value.toDouble();
      if (std::isfinite(number)) return number;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

namespace {

QString wholeMillimetres(double value) {
  // Halves go up even below zero: 101.6 gives 102, 152.4 gives 152 and -2.5 gives -2, where
  // std::round would give -3.
  return QString::number(static_cast<long long>(std::floor(value + 0.5)));
}

}  // namespace

bool PrinterRecord::hasName(const QVariantMap& record) {
  const QVariant name = record.value(QStringLiteral("name"));
  return name.isValid() && !name.isNull();
}

QString PrinterRecord::title(const QVariantMap& record) {
  return hasName(record) ? record.value(QStringLiteral("name")).toString()
                         : QStringLiteral("Unknown Printer");
}

bool PrinterRecord::isDefault(const QVariantMap& record) {
  const QVariant flag = record.value(QStringLiteral("isDefault"));
  // The type is tested first because toBool alone would also turn the text "true" or the number 1
  // into true.
  return flag.typeId() == QMetaType::Bool && flag.toBool();
}

QString PrinterRecord::paperLine(const QVariantMap& record) {
  const auto width = recordNumber(record, QStringLiteral("paperWidth"));
  const auto height = recordNumber(record, QStringLiteral("paperHeight"));
  if (!width || !height) return QStringLiteral("Paper: unknown");
  return QStringLiteral("Paper: %1mm x %2mm")
      .arg(wholeMillimetres(*width), wholeMillimetres(*height));
}

}  // namespace tovra::ui
