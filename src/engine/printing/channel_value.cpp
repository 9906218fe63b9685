/*
 * Stores channel maps as a vector of entries and converts channel values to JSON. Setting a key
 * searches the vector first, so it never adds a second entry for that key. The conversion visits
 * the held type and recurses through lists and maps, so one nested value without a JSON form makes
 * the whole conversion throw.
 */
#include "engine/printing/channel_value.hpp"

#include <algorithm>
#include <boost/json.hpp>
#include <cmath>

#include "engine/codec/json.hpp"

namespace tovra::printing {

ChannelMap::ChannelMap(std::initializer_list<Entry> entries) {
  // A repeated key keeps its first place and takes its last value: a=1, b=2, a=3 becomes a=3, b=2.
  for (const auto& [key, value] : entries)
    set(key, value);
}

void ChannelMap::set(std::string key, ChannelValue value) {
  if (auto* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

// The pointer is valid only until an append, which may move the entries.
const ChannelValue* ChannelMap::find(std::string_view key) const {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& entry) { return entry.first == key; });
  return it == entries_.end() ? nullptr : &it->second;
}

ChannelValue* ChannelMap::find(std::string_view key) {
  return const_cast<ChannelValue*>(std::as_const(*this).find(key));
}

bool operator==(const ChannelMap& a, const ChannelMap& b) {
  // Order counts: maps with equal entries in a different order are unequal.
  return a.entries_ == b.entries_;
}

std::string_view ChannelValue::typeName() const {
  // Indexed by the variant's index, so the names must stay in the order of Storage's alternatives.
  static constexpr std::string_view kNames[] = {"absent", "bool",  "int",  "real",
                                                "string", "bytes", "list", "map"};
  return kNames[storage_.index()];
}

namespace {

struct JsonOf {
  boost::json::value operator()(std::monostate) const { return nullptr; }
  boost::json::value operator()(bool value) const { return value; }
  boost::json::value operator()(std::int64_t value) const { return value; }
  boost::json::value operator()(double value) const {
    if (!std::isfinite(value)) throw json::NoJsonForm("a real that is not finite has no JSON form");
    return value;
  }
  boost::json::value operator()(const std::string& value) const {
    return boost::json::string(value);
  }
  boost::json::value operator()(const Bytes&) const {
    throw json::NoJsonForm("a byte array has no JSON form");
  }
  boost::json::value operator()(const ChannelList& list) const {
    boost::json::array array;
    array.reserve(list.size());
    for (const auto& element : list)
      array.push_back(toJson(element));
    return array;
  }
  boost::json::value operator()(const ChannelMap& map) const { return toJson(map); }
};

}  // namespace

boost::json::value toJson(const ChannelValue& value) {
  return std::visit(JsonOf{}, value.storage());
}

boost::json::value toJson(const ChannelMap& map) {
  boost::json::object object;
  object.reserve(map.size());
  for (const auto& [key, value] : map)
    object[key] = toJson(value);
  return object;
}

}  // namespace tovra::printing
