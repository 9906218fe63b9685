#include "engine/printing/print_names.hpp"

#include <fmt/format.h>

namespace tovra::printing {
namespace {

bool isContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

#ifdef _WIN32
// The spooler counts UTF-16 characters: a sequence of four UTF-8 bytes is two of them.
std::size_t systemLength(std::string_view name) {
  std::size_t units = 0;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (!isContinuation(byte)) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}
constexpr std::size_t kMaxPrinterName = 256;
constexpr std::string_view kPrinterNameUnit = "characters";
#else
std::size_t systemLength(std::string_view name) {
  return name.size();
}
constexpr std::size_t kMaxPrinterName = 127;
constexpr std::string_view kPrinterNameUnit = "bytes";
#endif

}  // namespace

std::optional<std::string> printerNameRefusal(std::string_view name) {
  if (name.find('\0') != std::string_view::npos)
    return std::string("Printer name must not hold a NUL character");
  if (systemLength(name) > kMaxPrinterName)
    return fmt::format("Printer name is longer than {} {}", kMaxPrinterName, kPrinterNameUnit);
  return std::nullopt;
}

std::string cutJobName(std::string name) {
  if (name.size() <= kMaxJobNameBytes) return name;
  std::size_t end = kMaxJobNameBytes;
  while (end > 0 && isContinuation(static_cast<unsigned char>(name[end])))
    --end;
  name.resize(end);
  return name;
}

}  // namespace tovra::printing
