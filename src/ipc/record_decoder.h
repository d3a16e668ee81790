#pragma once
// decode_record: reads one request record from a JSON value by the record's
// field table. The one convention every request record follows:
//
// 1. An object is read by key. Its members are visited in the order the
//    reader holds them (ascending byte order of the keys; a key given twice
//    has kept its last value). A key the table does not declare is skipped
//    unread. A declared member is decoded at once; the first failure ends the
//    decoding. After the last member, the required fields not met are looked
//    for in table order: the first gives "missing field `key`". Optional
//    fields not met stay none.
// 2. An array is read by position in table order, optional fields included
//    (null for none). Too few elements give "invalid length n, expected
//    struct X with k elements" when the first missing position is reached;
//    an element that fails before that fails with its own text. Surplus
//    elements give "invalid length n, expected fewer elements in array",
//    unread.
// 3. Anything else gives "invalid type: {met}, expected struct X".
//
// A field is required unless its member type is std::optional. No defaults
// are applied.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "ipc/decoded.h"
#include "ipc/decoding_texts.h"
#include "ipc/value_decoders.h"

namespace brimvale {

template <class Record>
struct RecordField {
  std::string_view key;
  bool required;
  // Decodes j into this field of record; the failure text, or nullopt.
  std::optional<std::string> (*decode_into)(const nlohmann::json& j, Record& record);
};

namespace record_decoder_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class M>
struct MemberPointer;
template <class R, class T>
struct MemberPointer<T R::*> {
  using Record = R;
  using Type = T;
};

template <auto Member>
std::optional<std::string> decode_member(const nlohmann::json& j,
                                         typename MemberPointer<decltype(Member)>::Record& record) {
  auto d = ValueDecoder<typename MemberPointer<decltype(Member)>::Type>::decode(j);
  if (!d.ok()) return std::move(d.error);
  record.*Member = std::move(*d.value);
  return std::nullopt;
}

}  // namespace record_decoder_detail

// One row of a record's table: field<&ProbeRequest::port>("port").
template <auto Member>
constexpr RecordField<typename record_decoder_detail::MemberPointer<decltype(Member)>::Record> field(
    std::string_view key) {
  using Traits = record_decoder_detail::MemberPointer<decltype(Member)>;
  return {key, !record_decoder_detail::IsOptional<typename Traits::Type>::value,
          &record_decoder_detail::decode_member<Member>};
}

template <class Record, std::size_t N>
struct RecordTable {
  std::string_view name;  // "ProbeRequest"
  std::array<RecordField<Record>, N> fields;
};

template <class Record, std::size_t N>
Decoded<Record> decode_record(const nlohmann::json& j, const RecordTable<Record, N>& table) {
  const auto struct_text = [&] { return "struct " + std::string(table.name); };
  Record record{};

  if (j.is_object()) {
    std::array<bool, N> met{};
    for (const auto& [key, value] : j.items()) {
      for (std::size_t i = 0; i < N; ++i) {
        if (table.fields[i].key != key) continue;
        if (auto error = table.fields[i].decode_into(value, record)) return Decoded<Record>::failure(std::move(*error));
        met[i] = true;
        break;
      }
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (table.fields[i].required && !met[i]) return Decoded<Record>::failure(missing_field_text(table.fields[i].key));
    }
    return Decoded<Record>::success(std::move(record));
  }

  if (j.is_array()) {
    const std::size_t length = j.size();
    for (std::size_t i = 0; i < N; ++i) {
      if (i == length) {
        const std::string length_text =
            struct_text() + " with " + std::to_string(N) + (N == 1 ? " element" : " elements");
        return Decoded<Record>::failure(invalid_length_text(length, length_text));
      }
      if (auto error = table.fields[i].decode_into(j[i], record)) return Decoded<Record>::failure(std::move(*error));
    }
    if (length > N) return Decoded<Record>::failure(invalid_length_text(length, "fewer elements in array"));
    return Decoded<Record>::success(std::move(record));
  }

  return Decoded<Record>::failure(invalid_type_text(j, struct_text()));
}

}  // namespace brimvale
