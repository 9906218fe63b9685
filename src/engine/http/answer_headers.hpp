// The header fields of an answer. Most of their names and many values are constants of the
// program; those are kept as views, so that an answer copies and allocates only what it computes.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovra::http {

// Text fixed when the program is built: a literal or a constexpr view of one. The constructor
// runs at compile time, so a view of text that could end before the answer cannot become one.
struct Constant {
  explicit consteval Constant(std::string_view text) : text(text) {}
  std::string_view text;
};

// A field's name or value: a view of a constant, or text of its own.
class FieldText {
 public:
  FieldText() = default;
  FieldText(Constant constant) : constant_(constant.text), isConstant_(true) {}
  FieldText(std::string text) : owned_(std::move(text)) {}

  std::string_view view() const { return isConstant_ ? constant_ : std::string_view(owned_); }
  operator std::string_view() const { return view(); }
  std::size_t size() const { return view().size(); }

  friend bool operator==(const FieldText& text, std::string_view other) {
    return text.view() == other;
  }
  friend std::ostream& operator<<(std::ostream& out, const FieldText& text);

 private:
  std::string owned_;
  std::string_view constant_;
  bool isConstant_ = false;
};

// An ordered list of answer fields whose names compare without regard to case.
class AnswerHeaders {
 public:
  using Field = std::pair<FieldText, FieldText>;

  // Sets `name` to `value`; a field of the same name keeps its place and takes the new value.
  // This form copies both texts.
  void set(std::string_view name, std::string_view value);
  // The same, keeping constants as views and taking an owned value as it is.
  void set(Constant name, FieldText value);

  // The field's value, or nullptr when there is none.
  const FieldText* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }

  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }
  std::size_t size() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }

 private:
  void put(FieldText name, FieldText value);

  std::vector<Field> fields_;
};

}  // namespace tovra::http
