// Channel values as Qt variants, so that printer records reach QML as plain maps with every key
// the host put in them.
#pragma once

#include <QVariant>
#include <QVariantList>

#include "engine/printing/printer.hpp"

namespace tovra::ui {

// Absent becomes a null variant, integers qlonglong, text QString, bytes QByteArray, lists
// QVariantList and maps QVariantMap.
QVariant toVariant(const printing::ChannelValue& value);
QVariantMap toVariantMap(const printing::ChannelMap& map);
QVariantList toVariantList(const printing::Records& records);

}  // namespace tovra::ui
