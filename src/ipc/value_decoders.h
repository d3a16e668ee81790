#pragma once
// ValueDecoder<T>::decode: one JSON value to one field type, or the failure
// text. The types a request record may hold:
//
//   type                  accepts                               expected name
//   std::string           a JSON string                         "a string"
//   uint8/16/32/64_t      an integer (no fraction, no exponent)  "u8" ... "u64"
//   int16_t               an integer -32768..32767               "i16"
//   double                any number                            "f64"
//   float                 any number, rounded to nearest        "f32"
//   bool                  true or false                         "a boolean"
//   nlohmann::json        any value nested at most
//                         kMaxJsonNestingDepth containers deep  -
//   std::vector<T>        an array of T                         "a sequence"
//   std::optional<T>      null (none) or a T
//
// Nested records specialise ValueDecoder next to their record tables.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/decoded.h"
#include "ipc/decoding_texts.h"

namespace brimvale {

// Deeper values are refused: copying and writing a JSON value recurses once
// per level, and a few megabytes of "[[[[" would otherwise exhaust the stack.
inline constexpr std::size_t kMaxJsonNestingDepth = 128;

template <class T>
struct ValueDecoder;

#define BRIMVALE_VALUE_DECODER(Type)                        \
  template <>                                               \
  struct ValueDecoder<Type> {                               \
    static Decoded<Type> decode(const nlohmann::json& j);   \
  }

BRIMVALE_VALUE_DECODER(std::string);
BRIMVALE_VALUE_DECODER(std::uint8_t);
BRIMVALE_VALUE_DECODER(std::uint16_t);
BRIMVALE_VALUE_DECODER(std::uint32_t);
BRIMVALE_VALUE_DECODER(std::uint64_t);
BRIMVALE_VALUE_DECODER(std::int16_t);
BRIMVALE_VALUE_DECODER(double);
BRIMVALE_VALUE_DECODER(float);
BRIMVALE_VALUE_DECODER(bool);
BRIMVALE_VALUE_DECODER(nlohmann::json);

#undef BRIMVALE_VALUE_DECODER

template <class T>
struct ValueDecoder<std::optional<T>> {
  static Decoded<std::optional<T>> decode(const nlohmann::json& j) {
    if (j.is_null()) return Decoded<std::optional<T>>::success(std::nullopt);
    auto inner = ValueDecoder<T>::decode(j);
    if (!inner.ok()) return Decoded<std::optional<T>>::failure(std::move(inner.error));
    return Decoded<std::optional<T>>::success(std::move(inner.value));
  }
};

template <class T>
struct ValueDecoder<std::vector<T>> {
  static Decoded<std::vector<T>> decode(const nlohmann::json& j) {
    if (!j.is_array()) return Decoded<std::vector<T>>::failure(invalid_type_text(j, "a sequence"));
    std::vector<T> out;
    out.reserve(j.size());
    for (const auto& element : j) {
      auto d = ValueDecoder<T>::decode(element);
      if (!d.ok()) return Decoded<std::vector<T>>::failure(std::move(d.error));
      out.push_back(std::move(*d.value));
    }
    return Decoded<std::vector<T>>::success(std::move(out));
  }
};

// Nearest single-precision value; beyond the float range, ±infinity.
float nearest_float(double v);

}  // namespace brimvale
