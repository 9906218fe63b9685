#include "engine/http/answer_headers.hpp"

#include <ostream>

#include "engine/codec/ascii_case.hpp"

namespace tovra::http {

std::ostream& operator<<(std::ostream& out, const FieldText& text) {
  return out << text.view();
}

void AnswerHeaders::set(std::string_view name, std::string_view value) {
  put(FieldText(std::string(name)), FieldText(std::string(value)));
}

void AnswerHeaders::set(Constant name, FieldText value) {
  put(FieldText(name), std::move(value));
}

void AnswerHeaders::put(FieldText name, FieldText value) {
  const std::string_view named = name;
  for (auto& field : fields_) {
    const std::string_view existing = field.first;
    if (existing.size() == named.size() && ascii::iequals(existing, named)) {
      field.second = std::move(value);
      return;
    }
  }
  // Answers carry a handful of fields: room for them at once rather than growing step by step.
  if (fields_.empty()) fields_.reserve(8);
  fields_.emplace_back(std::move(name), std::move(value));
}

const FieldText* AnswerHeaders::find(std::string_view name) const {
  for (const auto& field : fields_) {
    if (ascii::iequals(field.first.view(), name)) return &field.second;
  }
  return nullptr;
}

}  // namespace tovra::http
