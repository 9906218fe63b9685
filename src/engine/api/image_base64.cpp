#include "engine/api/image_base64.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace tovra::api {
namespace {

constexpr std::uint8_t kSkip = 0xFE;
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table)
    entry = kInvalid;
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  table['+'] = table['-'] = 62;
  table['/'] = table['_'] = 63;
  for (char c : {' ', '\t', '\r', '\n'})
    table[static_cast<unsigned char>(c)] = kSkip;
  return table;
}

constexpr auto kTable = makeTable();

constexpr std::string_view kDataUrl = "data:";
constexpr std::string_view kBase64Marker = ";base64";

}  // namespace

printing::Bytes decodeImageBase64(std::string_view text) {
  ImageBase64Decoder decoder;
  decoder.reserveFor(text.size());
  decoder.feed(text);
  decoder.finish();
  return decoder.take();
}

void ImageBase64Decoder::reserveFor(std::size_t textSize) {
  // Four characters give three bytes, and the extra 3 covers a last partial group: 10 characters
  // reserve 9 bytes and need at most 7.
  bytes_.reserve(textSize / 4 * 3 + 3);
}

void ImageBase64Decoder::feed(std::string_view text) {
  if (!failure_.empty()) return;
  // A data URL carries its Base64 after the first comma of a ";base64" header.
  if (stage_ == Stage::start) {
    // Takes only what is still lacking of the five characters: pieces "da" and "ta:image" fill
    // opening_ with "data:" and leave "image" in text.
    const auto taken = std::min(text.size(), kDataUrl.size() - opening_.size());
    opening_.append(text.substr(0, taken));
    text.remove_prefix(taken);
    if (opening_.size() < kDataUrl.size()) return;
    if (opening_ == kDataUrl) {
      stage_ = Stage::dataUrlHeader;
      header_ = opening_;
    } else {
      stage_ = Stage::base64;
      // The characters held back belong to the Base64, so they go in before the rest of the piece.
      decode(opening_);
    }
  }
  if (stage_ == Stage::dataUrlHeader) {
    const auto comma = text.find(',');
    // The last seven characters are enough even when pieces split the marker: ";bas" followed by
    // "e64" still ends as ";base64".
    header_.append(text.substr(0, comma));
    // Only the header's end is looked at.
    if (header_.size() > kBase64Marker.size())
      header_.erase(0, header_.size() - kBase64Marker.size());
    if (comma == std::string_view::npos) return;
    if (!header_.ends_with(kBase64Marker)) {
      fail("Invalid image: a data URL must be of the form data:<type>;base64,<data>");
      return;
    }
    stage_ = Stage::base64;
    text.remove_prefix(comma + 1);
  }
  decode(text);
}

// Bytes are gathered in a small buffer and appended from there, so that the image's memory is
// written once (growing the vector by resize() would zero it first).
class ImageBase64Decoder::GatheredBytes {
 public:
  explicit GatheredBytes(printing::Bytes& bytes) : bytes_(bytes) {}

  // The three bytes of a group of four characters.
  void put(std::uint32_t group) {
    const std::size_t at = filled_;
    buffer_[at] = static_cast<std::uint8_t>(group >> 16);
    buffer_[at + 1] = static_cast<std::uint8_t>(group >> 8);
    buffer_[at + 2] = static_cast<std::uint8_t>(group);
    filled_ = at + 3;
    if (filled_ == sizeof buffer_) flush();
  }

  void flush() {
    bytes_.insert(bytes_.end(), buffer_, buffer_ + filled_);
    filled_ = 0;
  }

  // Room for whole groups, to be written at tail() and taken with commit().
  std::size_t groupsFree() const { return (sizeof buffer_ - filled_) / 3; }
  std::uint8_t* tail() { return buffer_ + filled_; }
  void commit(std::size_t groups) {
    filled_ += 3 * groups;
    if (filled_ + 3 > sizeof buffer_) flush();
  }

 private:
  printing::Bytes& bytes_;
  std::uint8_t buffer_[3 * 1024];
  std::size_t filled_ = 0;
};

void ImageBase64Decoder::decode(std::string_view text) {
  if (!failure_.empty()) return;
  GatheredBytes out(bytes_);
  std::size_t i = 0;
  while (i < text.size()) {
    // Groups of four alphabet characters, nearly all of an image, go at once.
    if (count_ == 0 && padding_ == 0) {
      i = decodeGroups(text, i, out);
      if (i == text.size()) break;
    }
    if (!decodeOne(static_cast<unsigned char>(text[i]), out)) {
      out.flush();
      fail("Invalid Base64 image: unexpected character at offset " + std::to_string(offset_ + i));
      return;
    }
    ++i;
  }
  out.flush();
  offset_ += text.size();
}

// Whole groups of four alphabet characters from `from` on; returns where they end.
std::size_t ImageBase64Decoder::decodeGroups(std::string_view text, std::size_t from,
                                             GatheredBytes& out) {
  const auto* chars = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = from;
  // As many groups as the gathering buffer holds go in one tight loop.
  for (;;) {
    const std::size_t groups = std::min((text.size() - i) / 4, out.groupsFree());
    if (groups == 0) return i;
    std::uint8_t* to = out.tail();
    std::size_t done = 0;
    for (; done < groups; ++done, i += 4, to += 3) {
      const std::uint32_t a = kTable[chars[i]], b = kTable[chars[i + 1]], c = kTable[chars[i + 2]],
                          d = kTable[chars[i + 3]];
      if ((a | b | c | d) >= 64) break;
      const std::uint32_t group = a << 18 | b << 12 | c << 6 | d;
      to[0] = static_cast<std::uint8_t>(group >> 16);
      to[1] = static_cast<std::uint8_t>(group >> 8);
      to[2] = static_cast<std::uint8_t>(group);
    }
    out.commit(done);
    if (done < groups) return i;
  }
}

// A character outside whole groups: padding, a blank, or one of a group. False when it has no
// place in Base64 here.
bool ImageBase64Decoder::decodeOne(unsigned char c, GatheredBytes& out) {
  if (c == '=') {
    ++padding_;
    return true;
  }
  const std::uint8_t value = kTable[c];
  if (value == kSkip) return true;
  if (value == kInvalid || padding_ > 0) return false;
  group_ = (group_ << 6) | value;
  if (++count_ == 4) {
    out.put(group_);
    group_ = 0;
    count_ = 0;
  }
  return true;
}

void ImageBase64Decoder::fail(std::string message) {
  if (failure_.empty()) failure_ = std::move(message);
}

void ImageBase64Decoder::finish() {
  if (failure_.empty()) {
    if (stage_ == Stage::start) {
      // Shorter than "data:": plain Base64.
      stage_ = Stage::base64;
      decode(opening_);
    } else if (stage_ == Stage::dataUrlHeader) {
      fail("Invalid image: a data URL must be of the form data:<type>;base64,<data>");
    }
  }
  if (failure_.empty()) {
    // One left-over character holds six bits, too few for a byte.
    if (count_ == 1) {
      fail("Invalid Base64 image: its length is not a whole number of characters");
    } else if (padding_ > 0 && (count_ == 0 || padding_ != static_cast<std::size_t>(4 - count_))) {
      fail("Invalid Base64 image: wrong padding");
    } else if (count_ == 2) {
      // 12 bits hold one byte and four spare bits: "TQ" gives 1232, and 1232 >> 4 is 77.
      bytes_.push_back(static_cast<std::uint8_t>(group_ >> 4));
    } else if (count_ == 3) {
      // 18 bits hold two bytes and two spare bits: "TWE" gives 79236, whose shifts by 10 and 2
      // leave 77 and, in the low eight bits, 97.
      bytes_.push_back(static_cast<std::uint8_t>(group_ >> 10));
      bytes_.push_back(static_cast<std::uint8_t>(group_ >> 2));
    }
  }
  if (!failure_.empty()) throw std::invalid_argument(failure_);
}

}  // namespace tovra::api
