/*
 * Each call converts the QML map back to an engine record and lets the operator layer answer, so
 * cards follow the same rules as the engine; no state is kept between calls.
 */
#include "console/printer_record.hpp"

#include "console/channel_variant.hpp"
#include "engine/operator/printer_record.hpp"

namespace tovra::console {

bool PrinterRecord::hasName(const QVariantMap& record) {
  return operator_::hasName(fromVariantMap(record));
}

QString PrinterRecord::title(const QVariantMap& record) {
  return QString::fromStdString(operator_::printerTitle(fromVariantMap(record)));
}

bool PrinterRecord::isDefault(const QVariantMap& record) {
  return operator_::isDefaultPrinter(fromVariantMap(record));
}

QString PrinterRecord::paperLine(const QVariantMap& record) {
  return QString::fromStdString(operator_::paperLine(fromVariantMap(record)));
}

}  // namespace tovra::console
