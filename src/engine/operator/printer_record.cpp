#include "engine/operator/printer_record.hpp"

#include <cmath>

#include "engine/operator/text_form.hpp"

namespace tovra::operator_ {
namespace {

std::string wholeMillimetres(double value) {
  return std::to_string(static_cast<long long>(std::floor(value + 0.5)));
}

}  // namespace

std::optional<double> recordNumber(const printing::ChannelMap& record, std::string_view key) {
  const printing::ChannelValue* value = record.find(key);
  if (!value) return std::nullopt;
  if (const auto* whole = value->get<std::int64_t>()) return static_cast<double>(*whole);
  if (const auto* real = value->get<double>(); real && std::isfinite(*real)) return *real;
  return std::nullopt;
}

bool hasName(const printing::ChannelMap& record) {
  const printing::ChannelValue* name = record.find("name");
  return name && !name->isAbsent();
}

std::string printerTitle(const printing::ChannelMap& record) {
  return textOf(record, "name").value_or("Unknown Printer");
}

bool isDefaultPrinter(const printing::ChannelMap& record) {
  const printing::ChannelValue* flag = record.find("isDefault");
  const bool* value = flag ? flag->get<bool>() : nullptr;
  return value && *value;
}

std::string paperLine(const printing::ChannelMap& record) {
  const auto width = recordNumber(record, "paperWidth");
  const auto height = recordNumber(record, "paperHeight");
  if (!width || !height) return "Paper: unknown";
  return "Paper: " + wholeMillimetres(*width) + "mm x " + wholeMillimetres(*height) + "mm";
}

}  // namespace tovra::operator_
