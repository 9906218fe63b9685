// Channel values as Qt variants and back, so that printer records reach QML as plain maps with
// every key the host put in them, and records from QML reach the operator layer.
#pragma once

#include <QVariant>
#include <QVariantList>

#include "engine/printing/printer.hpp"

namespace tovra::console {

// Absent becomes a null variant, integers qlonglong, text QString, bytes QByteArray, lists
// QVariantList and maps QVariantMap.
QVariant toVariant(const printing::ChannelValue& value);
QVariantMap toVariantMap(const printing::ChannelMap& map);
QVariantList toVariantList(const printing::Records& records);

// Values from QML or Qt: maps (also JavaScript objects), lists (also JavaScript arrays), text,
// whole numbers (as integers), reals, booleans; anything else (null among them) is absent.
printing::ChannelValue fromVariant(const QVariant& value);
printing::ChannelMap fromVariantMap(const QVariantMap& map);

}  // namespace tovra::console
