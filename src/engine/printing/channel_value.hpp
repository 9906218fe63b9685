// The typed value that travels over the printing channel: absent, boolean, integer, real, text,
// bytes, list, and a map with text keys that keeps its entries in insertion order.
#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tovra::printing {

class ChannelValue;

// Raw bytes (an image). Held by value and moved along, never copied on the way to the host.
using Bytes = std::vector<std::uint8_t>;

using ChannelList = std::vector<ChannelValue>;

// A map with text keys in insertion order. Lookup is linear: these maps hold a handful of keys.
class ChannelMap {
 public:
  using Entry = std::pair<std::string, ChannelValue>;
  using iterator = std::vector<Entry>::iterator;
  using const_iterator = std::vector<Entry>::const_iterator;

  ChannelMap() = default;
  ChannelMap(std::initializer_list<Entry> entries);

  // Appends the entry, or replaces the value of an existing key in its place.
  void set(std::string key, ChannelValue value);

  const ChannelValue* find(std::string_view key) const;
  ChannelValue* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Defined after ChannelValue: an Entry holds a ChannelValue, and clang instantiates what these
  // bodies use of the vector (and so the pair) where it meets them, before ChannelValue is
  // complete.
  std::size_t size() const;
  bool empty() const;
  const_iterator begin() const;
  const_iterator end() const;
  iterator begin();
  iterator end();

  friend bool operator==(const ChannelMap&, const ChannelMap&);

 private:
  std::vector<Entry> entries_;
};

class ChannelValue {
 public:
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes,
                               ChannelList, ChannelMap>;

  // The absent value.
  ChannelValue() = default;
  ChannelValue(bool value) : storage_(value) {}
  ChannelValue(int value) : storage_(std::int64_t{value}) {}
  ChannelValue(std::int64_t value) : storage_(value) {}
  ChannelValue(double value) : storage_(value) {}
  ChannelValue(const char* value) : storage_(std::string(value)) {}
  ChannelValue(std::string_view value) : storage_(std::string(value)) {}
  ChannelValue(std::string value) : storage_(std::move(value)) {}
  ChannelValue(Bytes value) : storage_(std::move(value)) {}
  ChannelValue(ChannelList value) : storage_(std::move(value)) {}
  ChannelValue(ChannelMap value) : storage_(std::move(value)) {}

  bool isAbsent() const { return std::holds_alternative<std::monostate>(storage_); }

  // The held value of type T, or null when the value holds another type.
  template <typename T>
  const T* get() const {
    return std::get_if<T>(&storage_);
  }
  template <typename T>
  T* get() {
    return std::get_if<T>(&storage_);
  }

  const Storage& storage() const { return storage_; }
  Storage& storage() { return storage_; }

  // Name of the held type ("absent", "bool", "int", "real", "string", "bytes", "list", "map"),
  // for failure texts.
  std::string_view typeName() const;

  friend bool operator==(const ChannelValue&, const ChannelValue&) = default;

 private:
  Storage storage_;
};

inline std::size_t ChannelMap::size() const {
  return entries_.size();
}
inline bool ChannelMap::empty() const {
  return entries_.empty();
}
inline ChannelMap::const_iterator ChannelMap::begin() const {
  return entries_.begin();
}
inline ChannelMap::const_iterator ChannelMap::end() const {
  return entries_.end();
}
inline ChannelMap::iterator ChannelMap::begin() {
  return entries_.begin();
}
inline ChannelMap::iterator ChannelMap::end() {
  return entries_.end();
}

// JSON form of a value. Throws json::NoJsonForm for bytes and for reals that are not finite.
boost::json::value toJson(const ChannelValue& value);
boost::json::value toJson(const ChannelMap& map);

}  // namespace tovra::printing
