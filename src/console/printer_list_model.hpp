// The app state's printer list as QML's list model: one row per printer record, in the host's
// order. Replaced as a whole when the app state's list changes (a model reset), so that the views
// make their cards anew, as after every fetch.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>

#include "engine/printing/printer.hpp"

namespace tovra::console {

class PrinterListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the app state's printers")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  // The keys of a record that the views read, and the record itself with every key the host put
  // in it.
  enum Role {
    RecordRole = Qt::UserRole + 1,
    NameRole,       // the name, or null
    IsDefaultRole,  // true only when the record says so
    PaperWidthRole,
    PaperHeightRole,
  };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return static_cast<int>(records_.size()); }
  // The record of row `row`, or an empty map.
  Q_INVOKABLE QVariantMap get(int row) const;

  // Takes the records in place of the ones held.
  void replace(const printing::Records& records);

 Q_SIGNALS:
  void countChanged();

 private:
  QList<QVariantMap> records_;
  QList<bool> isDefault_;
};

}  // namespace tovra::console
