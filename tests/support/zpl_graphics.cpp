#include "support/zpl_graphics.hpp"

#include <charconv>

namespace tovra::testing {
namespace {

int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::size_t> number(std::string_view& text) {
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() + text.size() || *end != ',') return std::nullopt;
  text.remove_prefix(end - text.data() + 1);
  return value;
}

}  // namespace

std::string DotBitmap::pgm() const {
  std::string out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (auto dot : black)
    out.push_back(dot ? '\0' : '\xff');
  return out;
}

// ~DGname,total,bytesPerRow,data: the data is hex, two digits a byte, with these shorthands:
// G..Y repeat the next digit 1..19 times and g..z 20..400 times (counts add up); "," fills the
// row with 0, "!" with F; ":" repeats the previous row.
std::optional<DotBitmap> zplGraphic(std::string_view zpl) {
  auto at = zpl.find("~DG");
  if (at == std::string_view::npos) return std::nullopt;
  auto text = zpl.substr(at);
  auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  text.remove_prefix(comma + 1);
  const auto total = number(text);
  const auto perRow = number(text);
  if (!total || !perRow || *perRow == 0) return std::nullopt;

  const std::size_t digitsPerRow = *perRow * 2;
  std::vector<std::string> rows;
  std::string row;
  std::size_t count = 0;
  auto endRow = [&](char fill) {
    row.resize(digitsPerRow, fill);
    rows.push_back(std::move(row));
    row.clear();
    count = 0;
  };
  for (char c : text) {
    if (c == '^' || c == '~') break;
    if (c == '\r' || c == '\n') continue;
    if (c >= 'G' && c <= 'Y') {
      count += c - 'G' + 1;
    } else if (c >= 'g' && c <= 'z') {
      count += (c - 'g' + 1) * 20;
    } else if (c == ',' || c == '!') {
      endRow(c == ',' ? '0' : 'F');
    } else if (c == ':') {
      if (rows.empty()) return std::nullopt;
      rows.push_back(rows.back());
      count = 0;
    } else if (nibble(c) >= 0) {
      row.append(count ? count : 1, c);
      count = 0;
      if (row.size() >= digitsPerRow) {
        if (row.size() > digitsPerRow) return std::nullopt;
        endRow('0');
      }
    } else {
      return std::nullopt;
    }
  }
  if (rows.size() * *perRow != *total) return std::nullopt;

  DotBitmap bitmap{*perRow * 8, rows.size(), {}};
  bitmap.black.reserve(bitmap.width * bitmap.height);
  for (const auto& digits : rows) {
    for (char c : digits) {
      const int bits = nibble(c);
      for (int bit = 3; bit >= 0; --bit)
        bitmap.black.push_back((bits >> bit) & 1);
    }
  }
  return bitmap;
}

}  // namespace tovra::testing
