/*
 * Keeps the printer records in QML's map form and serves them as a flat, read-only list. replace()
 * fills two parallel lists, the records and their default flags, and data() and get() read from
 * them by row. Every change goes through a model reset.
 */
#include "console/printer_list_model.hpp"

#include "console/channel_variant.hpp"
#include "engine/operator/printer_record.hpp"

namespace tovra::console {

int PrinterListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : count();
}

QVariant PrinterListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const QVariantMap& record = records_.at(index.row());
  switch (role) {
    case RecordRole:
      return record;
    case NameRole:
      // A missing name reads as null, whereas a missing paper size below reads as undefined.
      return record.value(QStringLiteral("name"), QVariant::fromValue(nullptr));
    case IsDefaultRole:
      return isDefault_.at(index.row());
    case PaperWidthRole:
      return record.value(QStringLiteral("paperWidth"));
    case PaperHeightRole:
      return record.value(QStringLiteral("paperHeight"));
    default:
      return {};
  }
}

QHash<int, QByteArray> PrinterListModel::roleNames() const {
  return {{RecordRole, "record"},
          {NameRole, "name"},
          {IsDefaultRole, "isDefault"},
          {PaperWidthRole, "paperWidth"},
          {PaperHeightRole, "paperHeight"}};
}

QVariantMap PrinterListModel::get(int row) const {
  return row >= 0 && row < count() ? records_.at(row) : QVariantMap{};
}

void PrinterListModel::replace(const printing::Records& records) {
  const int before = count();
  beginResetModel();
  records_.clear();
  isDefault_.clear();
  // The flag is worked out here once, so data() need not convert a record back for each read. Both
  // lists must grow together, since they share row numbers.
  for (const auto& record : records) {
    records_.push_back(toVariantMap(record));
    isDefault_.push_back(operator_::isDefaultPrinter(record));
  }
  endResetModel();
  // Emitted after the reset has ended, so that handlers see the new rows; swapping three printers
  // for three others emits nothing.
  if (count() != before) Q_EMIT countChanged();
}

}  // namespace tovra::console
