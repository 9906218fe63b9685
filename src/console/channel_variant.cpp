/*
 * Turns the engine's variant-based values into Qt variants by visiting the type each one holds.
 * Lists and maps send their elements back through toVariant, so nesting of any depth survives.
 * Text and bytes are copied, and the results stay valid after the source is gone.
 */
#include "console/channel_variant.hpp"

#include <type_traits>

namespace tovra::ui {

QVariant toVariant(const printing::ChannelValue& value) {
  return std::visit(
      [](const auto& held) -> QVariant {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          // A valid variant that holds nullptr: QML sees null rather than undefined, and isNull()
          // is true while isValid() is true too.
          return QVariant::fromValue(nullptr);
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double>) {
          return QVariant(held);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          // QVariant has no constructor for long, which std::int64_t is on 64-bit Linux; the cast
          // settles the choice.
          return QVariant(static_cast<qlonglong>(held));
        } else if constexpr (std::is_same_v<T, std::string>) {
          return QString::fromStdString(held);
        } else if constexpr (std::is_same_v<T, printing::Bytes>) {
          // The length is passed along, so zero bytes inside the data do not cut it short.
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

}  // namespace tovra::ui
