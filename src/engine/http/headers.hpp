// An ordered list of header fields whose names compare without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovra::http {

class Headers {
 public:
  using Field = std::pair<std::string, std::string>;

  // Sets `name` to `value`; a field of the same name keeps its place and takes the new value.
  void set(std::string_view name, std::string_view value);

  // Adds a value as a repeat of `name`: an existing field's value becomes "old,new".
  void append(std::string_view name, std::string_view value);

  // Headers from fields in arrival order, as append() would build them one by one, in time linear
  // in the number of fields: a request head may hold thousands of them.
  static Headers joinRepeats(std::vector<Field> fields);

  // The field's value, or nullptr when there is none.
  const std::string* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }

  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }
  std::size_t size() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }

 private:
  std::vector<Field> fields_;
};

}  // namespace tovra::http
