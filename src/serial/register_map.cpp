/*
 * Turns the JSON text of a register map into typed structs, and raw device data into sensor
 * values. Parsing has two stages: a SAX handler builds an ordered Node tree, then the read
 * functions walk it with tables of Field entries that write straight into the target struct. The
 * first failure travels back up as a DecodeError value, and deserialize_register_map wraps its
 * text in an AppError. The two sensor decoders work without the parser's state and share only the
 * value rule that ends each successful read.
 */
#include "serial/register_map.h"

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text_format.h"

namespace brimvale {
namespace {

// The parsed JSON text with object members in text order and repeated keys
// kept: the decoding rules report a repeated field and the first bad member
// in text order, which a sorted, de-duplicated object cannot show.
struct Node {
  // The JSON parser reports an integer without a minus sign as Unsigned and one with it as Signed;
  // an integer too large for 64 bits arrives as Float.
  enum class Kind { Null, Bool, Signed, Unsigned, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  int64_t signed_value = 0;
  uint64_t unsigned_value = 0;
  double float_value = 0;
  std::string text;
  std::vector<Node> items;      // array elements, or object member values
  std::vector<std::string> keys;  // object member keys, parallel to items
};

// Receives the parser's events and grows the tree under root. A callback that returns false stops
// the parse at once, so error has to be set before that wherever a specific text is wanted.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  Node root;
  // Set once the outermost value is finished, so that parse_error can tell text after a full
  // document from a fault inside it.
  bool root_complete = false;
  std::string error;

  bool null() override { return add(Node{}); }
  bool boolean(bool v) override {
    Node n;
    n.kind = Node::Kind::Bool;
    n.boolean = v;
    return add(std::move(n));
  }
  bool number_integer(number_integer_t v) override {
    Node n;
    n.kind = Node::Kind::Signed;
    n.signed_value = v;
    return add(std::move(n));
  }
  bool number_unsigned(number_unsigned_t v) override {
    Node n;
    n.kind = Node::Kind::Unsigned;
    n.unsigned_value = v;
    return add(std::move(n));
  }
  bool number_float(number_float_t v, const string_t&) override {
    Node n;
    n.kind = Node::Kind::Float;
    n.float_value = v;
    return add(std::move(n));
  }
  bool string(string_t& v) override {
    Node n;
    n.kind = Node::Kind::String;
    n.text = std::move(v);
    return add(std::move(n));
  }
  // JSON text has no binary values; the override exists because the interface demands it.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    Node n;
    n.kind = Node::Kind::Object;
    return open(std::move(n));
  }
  bool key(string_t& k) override {
    // Held until the member's value arrives. place() uses it up before a nested container opens,
    // so inner keys can reuse the same slot.
    pending_key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    Node n;
    n.kind = Node::Kind::Array;
    return open(std::move(n));
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    if (root_complete) {
      error = "trailing characters";
    } else {
      // "[json.exception.parse_error.101] parse error at line 1, ..." without its id.
      std::string what = ex.what();
      // The cut skips both the bracket and the space after it; text without that prefix is kept
      // whole.
      auto close_bracket = what.find("] ");
      error = close_bracket == std::string::npos ? what : what.substr(close_bracket + 2);
    }
    return false;
  }

 private:
  // Moves the node to its final home and returns its address there, which open() needs because
  // later children must go into the stored node, not the local one.
  Node* place(Node&& n) {
    if (stack_.empty()) {
      root = std::move(n);
      return &root;
    }
    Node* parent = stack_.back();
    // Key and value are appended in the same call, which keeps keys[m] naming items[m] even when a
    // key repeats.
    if (parent->kind == Node::Kind::Object) parent->keys.push_back(std::move(pending_key_));
    parent->items.push_back(std::move(n));
    return &parent->items.back();
  }
  bool add(Node&& n) {
    place(std::move(n));
    // An empty stack here means the whole document is a single scalar.
    if (stack_.empty()) root_complete = true;
    return true;
  }
  // Children are appended only to the innermost open container, so pointers
  // to the open containers stay valid until each is closed.
  bool open(Node&& n) {
    // Deep nesting would only exhaust the stack when the tree is walked or
    // freed; the JSON reader's own limit is 128 levels.
    if (stack_.size() >= kMaxDepth) {
      // With 128 containers open, the next one is refused. Returning false from a start callback
      // ends the parse without a parse_error call, so this text is the one reported.
      error = "recursion limit exceeded";
      return false;
    }
    // place() must run before the push, while the parent is still on top of the stack.
    stack_.push_back(place(std::move(n)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    if (stack_.empty()) root_complete = true;
    return true;
  }

  static constexpr size_t kMaxDepth = 128;
  // The open containers, outermost first. The pointers lead into root, so the tree must stay where
  // it is while parsing runs.
  std::vector<Node*> stack_;
  std::string pending_key_;
};

// The decoding failure, as the JSON reader words it.
struct DecodeError {
  std::string message;
};

// Words the value that was found, for both the "invalid type" and the "invalid value" messages.
std::string unexpected(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Null: return "unit value";
    case Node::Kind::Bool: return std::string("boolean `") + (n.boolean ? "true" : "false") + "`";
    case Node::Kind::Signed: return "integer `" + std::to_string(n.signed_value) + "`";
    case Node::Kind::Unsigned: return "integer `" + std::to_string(n.unsigned_value) + "`";
    case Node::Kind::Float: return "floating point `" + format_display_float(n.float_value) + "`";
    case Node::Kind::String: return "string " + debug_quote(n.text);
    case Node::Kind::Array: return "sequence";
    case Node::Kind::Object: return "map";
  }
  return {};
}

DecodeError invalid_type(const Node& n, std::string_view expected) {
  return {"invalid type: " + unexpected(n) + ", expected " + std::string(expected)};
}

// Slot 0 holds the value and slot 1 the error. Check failed() before std::get<0>, which throws on
// a failed result.
template <class T>
using Decoded = std::variant<T, DecodeError>;

template <class T>
bool failed(const Decoded<T>& d) {
  return d.index() == 1;
}

// For the unsigned targets u8 and u16. The range test runs on the full 64-bit number before the
// cast, so 70000 for u16 is an error instead of wrapping to 4464.
template <class Int>
Decoded<Int> read_int(const Node& n, std::string_view type_name) {
  constexpr auto max = std::numeric_limits<Int>::max();
  if (n.kind == Node::Kind::Unsigned) {
    if (n.unsigned_value > max) {
      return DecodeError{"invalid value: " + unexpected(n) + ", expected " + std::string(type_name)};
    }
    return static_cast<Int>(n.unsigned_value);
  }
  // Refused without a range test: -1 for u8 gives "invalid value: integer `-1`, expected u8".
  if (n.kind == Node::Kind::Signed) {
    return DecodeError{"invalid value: " + unexpected(n) + ", expected " + std::string(type_name)};
  }
  // Floats end here too, so 3.0 is an invalid type for an integer field although it is whole.
  return invalid_type(n, type_name);
}

// Integers are accepted, so a scale of 10 equals 10.0; beyond 2^53 the conversion may round.
Decoded<double> read_f64(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Float: return n.float_value;
    case Node::Kind::Signed: return static_cast<double>(n.signed_value);
    case Node::Kind::Unsigned: return static_cast<double>(n.unsigned_value);
    default: return invalid_type(n, "f64");
  }
}

Decoded<bool> read_bool(const Node& n) {
  if (n.kind != Node::Kind::Bool) return invalid_type(n, "a boolean");
  return n.boolean;
}

Decoded<std::string> read_string(const Node& n) {
  if (n.kind != Node::Kind::String) return invalid_type(n, "a string");
  return n.text;
}

// Reads field values into a record in text order (object form) or by
// position (array form), enforcing repeated, missing and length rules.
// A field reader stores the value and answers an error text or nothing.
struct Field {
  const char* key;
  bool required;
  // Holds a reference to the record member it fills, so a Field list must not outlive its record.
  std::function<std::optional<DecodeError>(const Node&)> read;
};

// In object form, keys that match no field are skipped without an error. Missing fields are looked
// for only after every member has been read, so a bad value anywhere is reported ahead of a
// missing field.
std::optional<DecodeError> read_record(const Node& n, std::string_view record_name, std::vector<Field>& fields) {
  const std::string struct_name = "struct " + std::string(record_name);
  std::vector<bool> seen(fields.size(), false);
  if (n.kind == Node::Kind::Object) {
    for (size_t m = 0; m < n.items.size(); ++m) {
      const std::string& key = n.keys[m];
      const Node& value = n.items[m];
      for (size_t i = 0; i < fields.size(); ++i) {
        if (key != fields[i].key) continue;
        // Tested before the second value is read, so the repeat is reported even if that value is
        // also bad.
        if (seen[i]) return DecodeError{"duplicate field `" + key + "`"};
        seen[i] = true;
        if (auto e = fields[i].read(value)) return e;
        break;
      }
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !seen[i]) return DecodeError{"missing field `" + std::string(fields[i].key) + "`"};
    }
    return std::nullopt;
  }
  if (n.kind == Node::Kind::Array) {
    const std::string with = struct_name + " with " + std::to_string(fields.size()) + " elements";
    // Element i feeds field i. The S7 array ["s7", 2, 0, 80] arrives here as three elements, so i
    // = 3 reaches the required sensors field and gives "invalid length 3". Optional fields past
    // the end keep their defaults.
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i < n.items.size()) {
        if (auto e = fields[i].read(n.items[i])) return e;
      } else if (fields[i].required) {
        return DecodeError{"invalid length " + std::to_string(i) + ", expected " + with};
      }
    }
    // Surplus elements are reported only after all the fields have decoded.
    if (n.items.size() > fields.size()) {
      return DecodeError{"invalid length " + std::to_string(n.items.size()) + ", expected " +
                         std::to_string(fields.size()) + " elements in sequence"};
    }
    return std::nullopt;
  }
  return invalid_type(n, struct_name);
}

// Builds a field reader that stores into `target` with the given element reader.
template <class T, class Reader>
std::function<std::optional<DecodeError>(const Node&)> into(T& target, Reader reader) {
  // The target is captured by reference and assigned only on success, so a failed read leaves its
  // default in place.
  return [&target, reader](const Node& n) -> std::optional<DecodeError> {
    auto d = reader(n);
    if (failed(d)) return std::get<1>(std::move(d));
    target = std::get<0>(std::move(d));
    return std::nullopt;
  };
}

// Optional fields take null as none.
template <class T, class Reader>
std::function<std::optional<DecodeError>(const Node&)> into_optional(std::optional<T>& target, Reader reader) {
  return [&target, reader](const Node& n) -> std::optional<DecodeError> {
    // Only this variant accepts null. A field read through into(), such as offset, fails on null
    // with "invalid type: unit value, expected f64".
    if (n.kind == Node::Kind::Null) {
      target.reset();
      return std::nullopt;
    }
    auto d = reader(n);
    if (failed(d)) return std::get<1>(std::move(d));
    target = std::get<0>(std::move(d));
    return std::nullopt;
  };
}

// These wrappers pair the integer type with the name shown in errors, giving into() a reader that
// takes just a node.
auto u8_reader() {
  return [](const Node& n) { return read_int<uint8_t>(n, "u8"); };
}
auto u16_reader() {
  return [](const Node& n) { return read_int<uint16_t>(n, "u16"); };
}

Decoded<SensorMapping> read_sensor(const Node& n) {
  SensorMapping s;
  // The order of this table is also the array form's layout, so moving an entry changes what
  // existing arrays mean. For example, [true, null, null, 100, "u16", 10] sets enabled, address
  // 100, type u16 and scale 10, and leaves the rest at their defaults.
  std::vector<Field> fields{
      {"enabled", true, into(s.enabled, read_bool)},
      {"name", false, into_optional(s.name, read_string)},
      {"unit", false, into_optional(s.unit, read_string)},
      {"address", true, into(s.address, u16_reader())},
      {"dataType", true, into(s.data_type, read_string)},
      {"scale", true, into(s.scale, read_f64)},
      {"offset", false, into(s.offset, read_f64)},
      {"decimalPlaces", false, into_optional(s.decimal_places, u8_reader())},
      {"dbNumber", false, into_optional(s.db_number, u16_reader())},
      {"functionCode", false, into_optional(s.function_code, u8_reader())},
      {"unitId", false, into_optional(s.unit_id, u8_reader())},
      {"byteOrder", false, into_optional(s.byte_order, read_string)},
  };
  if (auto e = read_record(n, "SensorMapping", fields)) return *e;
  return s;
}

Decoded<SensorMap> read_sensors(const Node& n) {
  if (n.kind != Node::Kind::Object) return invalid_type(n, "a map");
  SensorMap sensors;
  for (size_t m = 0; m < n.items.size(); ++m) {
    const std::string& key = n.keys[m];
    auto s = read_sensor(n.items[m]);
    // The first bad sensor ends the whole map, and the error text does not name its key.
    if (failed(s)) return std::get<1>(std::move(s));
    sensors.insert_or_assign(key, std::get<0>(std::move(s)));  // a repeated key keeps the later entry
  }
  return sensors;
}

// Fields absent from the body keep the initial values of the struct declaration. The sensors
// member must be present but may be an empty object.
Decoded<RegisterMap> read_kind(bool s7, const Node& body) {
  if (s7) {
    S7RegisterMap m;
    std::vector<Field> fields{
        {"dbNumber", false, into(m.db_number, u16_reader())},
        {"startByte", false, into(m.start_byte, u16_reader())},
        {"readSize", false, into(m.read_size, u16_reader())},
        {"sensors", true, into(m.sensors, read_sensors)},
    };
    if (auto e = read_record(body, "S7RegisterMap", fields)) return *e;
    // Moving m is the last step because the readers in fields refer to its members.
    return RegisterMap(std::move(m));
  }
  ModbusRegisterMap m;
  std::vector<Field> fields{
      {"functionCode", false, into(m.function_code, u8_reader())},
      {"startAddress", false, into(m.start_address, u16_reader())},
      {"registerCount", false, into(m.register_count, u16_reader())},
      {"unitId", false, into(m.unit_id, u8_reader())},
      {"sensors", true, into(m.sensors, read_sensors)},
  };
  if (auto e = read_record(body, "ModbusRegisterMap", fields)) return *e;
  return RegisterMap(std::move(m));
}

// The "protocol" tag: true for "s7", false for "modbus".
Decoded<bool> read_tag(const Node& n) {
  // The tag is compared exactly, including case.
  if (n.kind != Node::Kind::String) return invalid_type(n, "variant identifier");
  if (n.text == "s7") return true;
  if (n.text == "modbus") return false;
  return DecodeError{"unknown variant " + ("`" + n.text + "`") + ", expected `modbus` or `s7`"};
}

// The tag decides which field table applies yet may come last in an object, so the other members
// are gathered first and decoded afterwards. A missing, repeated or unknown protocol is therefore
// reported ahead of any bad field, even one earlier in the text.
Decoded<RegisterMap> read_register_map(const Node& root) {
  constexpr std::string_view kEnum = "internally tagged enum RegisterMap";
  if (root.kind == Node::Kind::Object) {
    std::optional<bool> s7;
    Node body;
    body.kind = Node::Kind::Object;
    for (size_t m = 0; m < root.items.size(); ++m) {
      const std::string& key = root.keys[m];
      const Node& value = root.items[m];
      if (key != "protocol") {
        // Repeats are copied as they are, which lets read_record report a duplicate field.
        body.keys.push_back(key);
        body.items.push_back(value);
        continue;
      }
      if (s7) return DecodeError{"duplicate field `protocol`"};
      auto tag = read_tag(value);
      if (failed(tag)) return std::get<1>(std::move(tag));
      s7 = std::get<0>(tag);
    }
    if (!s7) return DecodeError{"missing field `protocol`"};
    return read_kind(*s7, body);
  }
  if (root.kind == Node::Kind::Array) {
    if (root.items.empty()) return DecodeError{"invalid length 0, expected " + std::string(kEnum)};
    auto tag = read_tag(root.items.front());
    if (failed(tag)) return std::get<1>(std::move(tag));
    Node body;
    body.kind = Node::Kind::Array;
    // The tag is dropped here, so the lengths in later errors do not count it.
    body.items.assign(root.items.begin() + 1, root.items.end());
    return read_kind(std::get<0>(tag), body);
  }
  return invalid_type(root, kEnum);
}

// With raw 2035, scale 10 and offset -1.5 the result is 203.5 - 1.5 = 202.0.
double apply_value_rule(double raw, const SensorMapping& s) {
  const double divisor = s.scale == 0.0 ? 1.0 : s.scale;
  return raw / divisor + s.offset;
}

}  // namespace

Result<RegisterMap> deserialize_register_map(std::string_view json_text) {
  TreeBuilder builder;
  // The final true makes the parser demand the end of input after the root value; that is what
  // raises the trailing-characters error.
  const bool parsed = nlohmann::json::sax_parse(json_text.begin(), json_text.end(), &builder,
                                                nlohmann::json::input_format_t::json, true);
  if (!parsed) {
    return AppError(AppError::Kind::Serialization, builder.error.empty() ? "invalid JSON" : builder.error);
  }
  auto map = read_register_map(builder.root);
  if (failed(map)) return AppError(AppError::Kind::Serialization, std::get<1>(std::move(map)).message);
  return std::get<0>(std::move(map));
}

std::optional<double> decode_s7_sensor(std::span<const uint8_t> block, const SensorMapping& sensor) {
  if (!sensor.enabled) return std::nullopt;
  const size_t a = sensor.address;
  const std::string& type = sensor.data_type;
  // The sum is done in size_t, so an address near 65535 cannot wrap past the test.
  auto fits = [&](size_t width) { return a + width <= block.size(); };
  // Reads four bytes from a, so fits(4) must hold before the call. Bytes 42 C8 00 00 give
  // 0x42C80000, which is 100.0 as a float.
  auto be32 = [&] {
    return static_cast<uint32_t>(block[a]) << 24 | static_cast<uint32_t>(block[a + 1]) << 16 |
           static_cast<uint32_t>(block[a + 2]) << 8 | block[a + 3];
  };
  // Also the only bounds test for the one-byte branch at the end.
  if (a >= block.size()) return 0.0;
  double raw;
  if (type == "f32") {
    if (!fits(4)) return 0.0;
    const double v = std::bit_cast<float>(be32());
    raw = std::isfinite(v) ? v : 0.0;
  } else if (type == "u16") {
    if (!fits(2)) return 0.0;
    raw = static_cast<uint16_t>(block[a] << 8 | block[a + 1]);
  } else if (type == "i16") {
    if (!fits(2)) return 0.0;
    // The cast to 16 bits restores the sign: FF 38 is 65336 unsigned and becomes -200.
    raw = static_cast<int16_t>(block[a] << 8 | block[a + 1]);
  } else if (type == "u32") {
    if (!fits(4)) return 0.0;
    raw = be32();
  } else {
    // Type names are matched exactly, so "U16" also ends here and reads a single byte.
    raw = block[a];
  }
  return apply_value_rule(raw, sensor);
}

std::optional<double> decode_modbus_sensor(std::span<const uint16_t> registers, const SensorMapping& sensor,
                                           uint16_t start) {
  if (!sensor.enabled) return std::nullopt;
  // The cast back to 16 bits does the wrapping: start 65534 and address 1 give index 3. An address
  // just below start becomes an index near 65535, which the size test normally turns away.
  const size_t i = static_cast<uint16_t>(sensor.address - start);
  if (i >= registers.size()) return 0.0;
  const std::string& type = sensor.data_type;
  double raw;
  if (type == "i16") {
    raw = static_cast<int16_t>(registers[i]);
  } else if (type == "f32" || type == "u32") {
    // A pair whose second register lies past the end counts as outside the data.
    if (i + 1 >= registers.size()) return 0.0;
    const bool low_first = sensor.byte_order && *sensor.byte_order == "LE";
    // Only the register order changes, not the bytes within each. With "LE", registers 0x0000,
    // 0x42C8 combine to 0x42C80000, or 100.0 as f32.
    const uint32_t high = low_first ? registers[i + 1] : registers[i];
    const uint32_t low = low_first ? registers[i] : registers[i + 1];
    const uint32_t bits = high << 16 | low;
    raw = type == "f32" ? static_cast<double>(std::bit_cast<float>(bits)) : static_cast<double>(bits);
  } else {
    // Takes "u16" and every unrecognised type name.
    raw = registers[i];
  }
  return apply_value_rule(raw, sensor);
}

}  // namespace brimvale
