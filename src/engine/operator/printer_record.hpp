// How the operator's views read printer and paper size records (plain maps from the host).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/printing/channel_value.hpp"

namespace tovra::operator_ {

// The record's `key` as a number of millimetres: an integer or a finite real; nothing for
// anything else.
std::optional<double> recordNumber(const printing::ChannelMap& record, std::string_view key);

// True when the record has a name (a value that is not absent); only such a record can be made
// the default.
bool hasName(const printing::ChannelMap& record);

// The printer card's title: the record's name, or "Unknown Printer".
std::string printerTitle(const printing::ChannelMap& record);

// True only for a record whose "isDefault" is true; absent counts as false.
bool isDefaultPrinter(const printing::ChannelMap& record);

// "Paper: 102mm x 152mm": both sizes to the nearest millimetre, a half going up; "Paper: unknown"
// when either size is missing or not a number.
std::string paperLine(const printing::ChannelMap& record);

}  // namespace tovra::operator_
