#pragma once
// JsonWriter: compact JSON straight to text, keys in the order written.
// Whole doubles keep ".0", non-finite doubles become null, invalid UTF-8 in
// strings becomes U+FFFD; writing into memory never fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace brimvale {

class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view k);

  JsonWriter& null();
  JsonWriter& value(bool b);
  JsonWriter& value(int v) { return value(static_cast<std::int64_t>(v)); }
  JsonWriter& value(std::int64_t v);
  JsonWriter& value(std::uint64_t v);
  JsonWriter& value(double v);
  JsonWriter& value(std::string_view s);
  JsonWriter& value(const char* s) { return value(std::string_view(s)); }
  JsonWriter& value(const std::string& s) { return value(std::string_view(s)); }
  // A parsed JSON value, written by the same rules (object keys in the
  // value's own order).
  JsonWriter& value(const nlohmann::json& j);
  template <class T>
  JsonWriter& value(const std::optional<T>& v) {
    return v ? value(*v) : null();
  }
  // Text that is already JSON.
  JsonWriter& raw(std::string_view json);

  template <class T>
  JsonWriter& field(std::string_view k, const T& v) {
    key(k);
    return value(v);
  }

  // Room for a text of about n bytes, so a large one is not copied as it grows.
  void reserve(std::size_t n) { out_.reserve(n); }

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void separate();
  template <class Integer>
  void append_integer(Integer v);

  std::string out_;
  // One flag per open container: has it received an element yet? Bytes,
  // not bits: this is read and set for every value written.
  std::vector<char> has_element_;
  bool after_key_ = false;
};

// Compact JSON text of a parsed value by the writer's rules.
std::string to_json_text(const nlohmann::json& j);

}  // namespace brimvale
