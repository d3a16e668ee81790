/*
 * Builds JSON text by appending to one string, placing the commas itself. Values, keys and
 * container starts go through separate, which relies on two pieces of state: whether a key was
 * just written, and one flag per open container telling whether it has an element yet. Callers
 * must balance begin and end calls and write a key before each object member, as neither is
 * checked.
 */
#include "ipc/json_writer.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/text_format.h"

namespace brimvale {

void JsonWriter::separate() {
  // The comma for a member was settled when its key was written, so the value after the colon adds
  // none.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_element_.empty()) {
    // In [1,2] the flag is false at 1 and then set, so only 2 gets a comma.
    if (has_element_.back()) out_ += ',';
    has_element_.back() = true;
  }
}

template <class Integer>
void JsonWriter::append_integer(Integer v) {
  // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so to_chars cannot run
  // out of room.
  char digits[24];
  out_.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  out_ += '{';
  has_element_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_ += '}';
  has_element_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  separate();
  out_ += '[';
  has_element_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_ += ']';
  has_element_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view k) {
  separate();
  append_json_string(out_, k);
  out_ += ':';
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::value(bool b) {
  separate();
  out_ += b ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::value(std::int64_t v) {
  separate();
  append_integer(v);
  return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t v) {
  separate();
  append_integer(v);
  return *this;
}

JsonWriter& JsonWriter::value(double v) {
  separate();
  if (std::isfinite(v)) {
    append_json_number(out_, v);
  } else {
    // JSON has no NaN or infinity.
    out_ += "null";
  }
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view s) {
  separate();
  append_json_string(out_, s);
  return *this;
}

// Appended unescaped, so json must already be one complete JSON value.
JsonWriter& JsonWriter::raw(std::string_view json) {
  separate();
  out_ += json;
  return *this;
}

// Does not call separate itself, because the overloads it hands over to do so; a second call could
// add a stray comma. Nested containers recurse, so depth costs native stack.
JsonWriter& JsonWriter::value(const nlohmann::json& j) {
  using T = nlohmann::json::value_t;
  switch (j.type()) {
    case T::null:
    case T::discarded:
      return null();
    case T::boolean:
      return value(j.get<bool>());
    case T::number_integer:
      return value(j.get<std::int64_t>());
    case T::number_unsigned:
      return value(j.get<std::uint64_t>());
    case T::number_float:
      return value(j.get<double>());
    case T::string:
      return value(j.get_ref<const std::string&>());
    case T::array:
      begin_array();
      for (const auto& e : j) value(e);
      return end_array();
    case T::object:
      begin_object();
      for (const auto& [k, v] : j.items()) {
        key(k);
        value(v);
      }
      return end_object();
    case T::binary:
      return null();
  }
  return null();
}

std::string to_json_text(const nlohmann::json& j) {
  JsonWriter w;
  w.value(j);
  return w.take();
}

}  // namespace brimvale
