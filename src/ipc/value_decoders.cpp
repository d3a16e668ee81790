#include "ipc/value_decoders.h"

#include <limits>
#include <utility>

namespace brimvale {
namespace {

// A JSON integer within T's range. A number written with a fraction or an
// exponent is a float to the reader and is refused even when whole, and so is
// an integer too large for 64 bits, which the reader also holds as a float.
template <class T>
Decoded<T> decode_integer(const nlohmann::json& j, const char* expected) {
  using Limits = std::numeric_limits<T>;
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(Limits::max())) return Decoded<T>::success(static_cast<T>(v));
    return Decoded<T>::failure(invalid_value_text(j, expected));
  }
  if (j.is_number_integer()) {
    const auto v = j.get<std::int64_t>();
    const bool fits = v >= 0 ? static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(Limits::max())
                             : Limits::is_signed && v >= static_cast<std::int64_t>(Limits::min());
    if (fits) return Decoded<T>::success(static_cast<T>(v));
    return Decoded<T>::failure(invalid_value_text(j, expected));
  }
  return Decoded<T>::failure(invalid_type_text(j, expected));
}

// Is every container inside j at most max_depth levels deep (j itself being
// level 1)? Walks with its own stack, so any depth is safe to ask about.
bool nesting_within(const nlohmann::json& j, std::size_t max_depth) {
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&j, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    if (depth > max_depth) return false;
    for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return true;
}

}  // namespace

float nearest_float(double v) {
  // The largest float plus half its spacing: from there on every value rounds
  // to infinity (and converting it with a cast would be undefined).
  constexpr double kRoundsToInfinity = 0x1.ffffffp127;
  if (v >= kRoundsToInfinity) return std::numeric_limits<float>::infinity();
  if (v <= -kRoundsToInfinity) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

Decoded<std::string> ValueDecoder<std::string>::decode(const nlohmann::json& j) {
  if (!j.is_string()) return Decoded<std::string>::failure(invalid_type_text(j, "a string"));
  return Decoded<std::string>::success(j.get<std::string>());
}

Decoded<std::uint8_t> ValueDecoder<std::uint8_t>::decode(const nlohmann::json& j) {
  return decode_integer<std::uint8_t>(j, "u8");
}

Decoded<std::uint16_t> ValueDecoder<std::uint16_t>::decode(const nlohmann::json& j) {
  return decode_integer<std::uint16_t>(j, "u16");
}

Decoded<std::uint32_t> ValueDecoder<std::uint32_t>::decode(const nlohmann::json& j) {
  return decode_integer<std::uint32_t>(j, "u32");
}

Decoded<std::uint64_t> ValueDecoder<std::uint64_t>::decode(const nlohmann::json& j) {
  return decode_integer<std::uint64_t>(j, "u64");
}

Decoded<std::int16_t> ValueDecoder<std::int16_t>::decode(const nlohmann::json& j) {
  return decode_integer<std::int16_t>(j, "i16");
}

Decoded<double> ValueDecoder<double>::decode(const nlohmann::json& j) {
  if (j.is_number_unsigned()) return Decoded<double>::success(static_cast<double>(j.get<std::uint64_t>()));
  if (j.is_number_integer()) return Decoded<double>::success(static_cast<double>(j.get<std::int64_t>()));
  if (j.is_number_float()) return Decoded<double>::success(j.get<double>());
  return Decoded<double>::failure(invalid_type_text(j, "f64"));
}

Decoded<float> ValueDecoder<float>::decode(const nlohmann::json& j) {
  // Integers round straight to float, not through double, so that no value
  // is rounded twice.
  if (j.is_number_unsigned()) return Decoded<float>::success(static_cast<float>(j.get<std::uint64_t>()));
  if (j.is_number_integer()) return Decoded<float>::success(static_cast<float>(j.get<std::int64_t>()));
  if (j.is_number_float()) return Decoded<float>::success(nearest_float(j.get<double>()));
  return Decoded<float>::failure(invalid_type_text(j, "f32"));
}

Decoded<bool> ValueDecoder<bool>::decode(const nlohmann::json& j) {
  if (!j.is_boolean()) return Decoded<bool>::failure(invalid_type_text(j, "a boolean"));
  return Decoded<bool>::success(j.get<bool>());
}

Decoded<nlohmann::json> ValueDecoder<nlohmann::json>::decode(const nlohmann::json& j) {
  if (!nesting_within(j, kMaxJsonNestingDepth)) {
    return Decoded<nlohmann::json>::failure(invalid_value_text(
        j, "a JSON value nested at most " + std::to_string(kMaxJsonNestingDepth) + " levels deep"));
  }
  return Decoded<nlohmann::json>::success(j);
}

}  // namespace brimvale
