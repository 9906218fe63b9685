/*
 * Converts channel values to Qt variants and back by walking them recursively. toVariant() picks
 * the Qt type from the alternative held, and fromVariant() picks the channel type from the
 * variant's type id. Lists and maps call back into these functions for each element, so nesting is
 * kept to any depth. Data is copied in both directions.
 */
#include "console/channel_variant.hpp"

#include <limits>
#include <type_traits>

namespace tovra::console {

QVariant toVariant(const printing::ChannelValue& value) {
  return std::visit(
      [](const auto& held) -> QVariant {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          // A variant holding nullptr reads as null in QML, while a default-constructed QVariant
          // would read as undefined.
          return QVariant::fromValue(nullptr);
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double>) {
          return QVariant(held);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          // The cast is needed where std::int64_t is long, as on 64-bit Linux: QVariant has no
          // constructor for long and the call would be ambiguous.
          return QVariant(static_cast<qlonglong>(held));
        } else if constexpr (std::is_same_v<T, std::string>) {
          return QString::fromStdString(held);
        } else if constexpr (std::is_same_v<T, printing::Bytes>) {
          // The explicit length keeps zero bytes inside the data, where a plain C string would end
          // at the first one.
          return QByteArray(reinterpret_cast<const char*>(held.data()),
                            static_cast<qsizetype>(held.size()));
        } else if constexpr (std::is_same_v<T, printing::ChannelList>) {
          QVariantList list;
          list.reserve(static_cast<qsizetype>(held.size()));
          for (const auto& element : held)
            list.push_back(toVariant(element));
          return list;
        } else {
          return toVariantMap(held);
        }
      },
      value.storage());
}

QVariantMap toVariantMap(const printing::ChannelMap& map) {
  // QVariantMap sorts by key, so the order of the entries in the channel map is not carried over.
  QVariantMap result;
  for (const auto& [key, value] : map)
    result.insert(QString::fromStdString(key), toVariant(value));
  return result;
}

QVariantList toVariantList(const printing::Records& records) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(records.size()));
  for (const auto& record : records)
    list.push_back(toVariantMap(record));
  return list;
}

printing::ChannelValue fromVariant(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
      return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
      return static_cast<std::int64_t>(value.toLongLong());
    case QMetaType::ULongLong: {
      const qulonglong whole = value.toULongLong();
      // 9223372036854775807 still fits and stays an integer; 9223372036854775808 would turn
      // negative in the cast, so it becomes a double, which may round larger values.
      if (whole > static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<double>(whole);
      return static_cast<std::int64_t>(whole);
    }
    // The type decides, not the value: a double holding 3.0 stays a double.
    case QMetaType::Double:
    case QMetaType::Float:
      return value.toDouble();
    case QMetaType::QString:
      return value.toString().toStdString();
    case QMetaType::QByteArray: {
      const QByteArray bytes = value.toByteArray();
      return printing::Bytes(bytes.begin(), bytes.end());
    }
    case QMetaType::QVariantList: {
      printing::ChannelList list;
      for (const QVariant& element : value.toList())
        list.push_back(fromVariant(element));
      return list;
    }
    case QMetaType::QVariantMap:
      return fromVariantMap(value.toMap());
    default:
      // QML hands over JavaScript arrays and objects as QJSValue.
      if (value.canConvert<QVariantList>() && !value.canConvert<QString>())
        return fromVariant(QVariant(value.toList()));
      if (value.canConvert<QVariantMap>()) return fromVariantMap(value.toMap());
      // The null made by toVariant() ends here, so an absent value survives the round trip.
      return {};
  }
}

printing::ChannelMap fromVariantMap(const QVariantMap& map) {
  printing::ChannelMap result;
  for (auto it = map.begin(); it != map.end(); ++it)
    result.set(it.key().toStdString(), fromVariant(it.value()));
  return result;
}

}  // namespace tovra::console
