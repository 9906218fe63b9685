#include "engine/http/headers.hpp"

#include <algorithm>
#include <unordered_map>

#include "engine/codec/ascii_case.hpp"

namespace tovra::http {

void Headers::set(std::string_view name, std::string_view value) {
  for (auto& field : fields_) {
    if (ascii::iequals(field.first, name)) {
      field.second.assign(value);
      return;
    }
  }
  // Answers carry a handful of fields: room for them at once rather than growing step by step.
  if (fields_.empty()) fields_.reserve(8);
  fields_.emplace_back(std::string(name), std::string(value));
}

void Headers::append(std::string_view name, std::string_view value) {
  for (auto& field : fields_) {
    if (ascii::iequals(field.first, name)) {
      field.second.push_back(',');
      field.second.append(value);
      return;
    }
  }
  fields_.emplace_back(std::string(name), std::string(value));
}

Headers Headers::joinRepeats(std::vector<Field> fields) {
  Headers headers;
  // A usual head has a dozen fields or so: comparing each with those before it costs less than
  // hashing, and the fields stay in the vector they came in.
  constexpr std::size_t kCompareAll = 32;
  if (fields.size() <= kCompareAll) {
    auto& kept = headers.fields_;
    kept = std::move(fields);
    std::size_t count = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      std::size_t first = 0;
      while (first < count && !ascii::iequals(kept[first].first, kept[i].first))
        ++first;
      if (first < count) {
        kept[first].second.push_back(',');
        kept[first].second.append(kept[i].second);
      } else {
        if (count != i) kept[count] = std::move(kept[i]);
        ++count;
      }
    }
    kept.resize(count);
    return headers;
  }
  headers.fields_.reserve(fields.size());
  // Lower-cased name -> index of the first field of that name.
  std::unordered_map<std::string, std::size_t> firstOf;
  firstOf.reserve(fields.size());
  for (auto& field : fields) {
    auto [it, isNew] = firstOf.try_emplace(ascii::lowerCased(field.first), headers.fields_.size());
    if (isNew) {
      headers.fields_.push_back(std::move(field));
    } else {
      auto& joined = headers.fields_[it->second].second;
      joined.push_back(',');
      joined.append(field.second);
    }
  }
  return headers;
}

const std::string* Headers::find(std::string_view name) const {
  for (const auto& field : fields_) {
    if (ascii::iequals(field.first, name)) return &field.second;
  }
  return nullptr;
}

}  // namespace tovra::http
