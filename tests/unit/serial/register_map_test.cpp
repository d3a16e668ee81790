/*
 * Checks how register-map JSON becomes one of two map types, and how raw S7 bytes or Modbus
 * registers become sensor values. The parsing tests cover defaults, object and array notation, and
 * error texts compared word for word. The decoding tests skip the parser and call the two decoders
 * with small hand-made data and sensors from a helper. Both decoders divide the raw number by the
 * scale and then add the offset; data out of reach gives 0 without the offset, and a disabled
 * sensor gives no value.
 */
#include "serial/register_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace brimvale {
namespace {

TEST(RegisterMap, DefaultsOfAnEmptyS7Map) {
  auto r = deserialize_register_map(R"({"protocol":"s7","sensors":{}})");
  ASSERT_TRUE(r.ok()) << r.error().message();
  // The pointer leads into r, so r has to stay alive while the fields are read.
  auto* m = std::get_if<S7RegisterMap>(&*r);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->db_number, 2);
  EXPECT_EQ(m->start_byte, 0);
  EXPECT_EQ(m->read_size, 80);
  EXPECT_TRUE(m->sensors.empty());
}

TEST(RegisterMap, DefaultsOfAnEmptyModbusMap) {
  // The protocol tag may follow other members, so the map type can't be assumed to be known when
  // sensors is met. Whitespace around the document is accepted.
  auto r = deserialize_register_map(" {\"sensors\":{},\"protocol\":\"modbus\"}\r\n\t ");
  ASSERT_TRUE(r.ok()) << r.error().message();
  auto* m = std::get_if<ModbusRegisterMap>(&*r);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->function_code, 4);
  EXPECT_EQ(m->start_address, 0);
  EXPECT_EQ(m->register_count, 125);
  EXPECT_EQ(m->unit_id, 1);
}

TEST(RegisterMap, FullSensorMapping) {
  // The member named extra is unknown and holds nested values; it is skipped as a whole and must
  // not cause an error.
  auto r = deserialize_register_map(R"({"protocol":"modbus","functionCode":3,"startAddress":10,"registerCount":20,
    "unitId":9,"sensors":{"bt":{"enabled":true,"name":"Bean","unit":"C","address":12,"dataType":"f32","scale":10,
    "offset":-1.5,"decimalPlaces":1,"dbNumber":4,"functionCode":3,"unitId":2,"byteOrder":"LE","extra":[1,{"a":2}]},
    "et":{"enabled":false,"address":1,"dataType":"u16","scale":1,"name":null}}})");
  ASSERT_TRUE(r.ok()) << r.error().message();
  const auto& m = std::get<ModbusRegisterMap>(*r);
  EXPECT_EQ(m.function_code, 3);
  EXPECT_EQ(m.start_address, 10);
  EXPECT_EQ(m.register_count, 20);
  EXPECT_EQ(m.unit_id, 9);
  ASSERT_EQ(m.sensors.size(), 2u);
  const SensorMapping& bt = m.sensors.at("bt");
  EXPECT_TRUE(bt.enabled);
  EXPECT_EQ(bt.name, "Bean");
  EXPECT_EQ(bt.unit, "C");
  EXPECT_EQ(bt.address, 12);
  EXPECT_EQ(bt.data_type, "f32");
  EXPECT_EQ(bt.scale, 10.0);
  EXPECT_EQ(bt.offset, -1.5);
  EXPECT_EQ(bt.decimal_places, 1);
  EXPECT_EQ(bt.db_number, 4);
  EXPECT_EQ(bt.function_code, 3);
  EXPECT_EQ(bt.unit_id, 2);
  EXPECT_EQ(bt.byte_order, "LE");
  const SensorMapping& et = m.sensors.at("et");
  EXPECT_FALSE(et.enabled);
  // An explicit null, as for this name, and a missing member, as for dbNumber, both leave the
  // optional empty.
  EXPECT_EQ(et.name, std::nullopt);
  EXPECT_EQ(et.offset, 0.0);
  EXPECT_EQ(et.db_number, std::nullopt);
}

TEST(RegisterMap, ArrayForms) {
  // After the tag the values follow in fixed order: block, start byte, read size, sensors. The
  // sensor gives 6 of its 12 elements; nulls fill name and unit, and those left off the end, such
  // as the offset, take their defaults.
  auto r = deserialize_register_map(R"(["s7", 5, 1, 40, {"bt": [true, null, null, 3, "i16", 10]}])");
  ASSERT_TRUE(r.ok()) << r.error().message();
  const auto& m = std::get<S7RegisterMap>(*r);
  EXPECT_EQ(m.db_number, 5);
  EXPECT_EQ(m.start_byte, 1);
  EXPECT_EQ(m.read_size, 40);
  EXPECT_EQ(m.sensors.at("bt").address, 3);
  EXPECT_EQ(m.sensors.at("bt").scale, 10.0);
  EXPECT_EQ(m.sensors.at("bt").offset, 0.0);
}

// Sensor names are map keys, where a later entry replaces the earlier one. A repeated member of
// the map itself or of a sensor, such as protocol or scale, is an error instead.
TEST(RegisterMap, RepeatedSensorKeyKeepsTheLaterEntry) {
  auto r = deserialize_register_map(R"({"protocol":"s7","sensors":{
    "bt":{"enabled":true,"address":1,"dataType":"u16","scale":1},
    "bt":{"enabled":true,"address":2,"dataType":"u16","scale":1}}})");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(std::get<S7RegisterMap>(*r).sensors.at("bt").address, 2);
}

// For arrays that are too short, the reported length is the index, not counting the tag, of the
// first missing element without a default: the list with only modbus says 4, because the four
// numbers before sensors may be left out. For arrays that are too long it is the count found, 5
// for the values 1, 2, 3, {} and 9.
TEST(RegisterMap, ParseFailures) {
  // Holds the required sensor members except scale. Used alone it draws the missing-field error;
  // behind a scale member it leaves that member as the only thing wrong.
  const std::string sensor_ok = R"("enabled":true,"address":1,"dataType":"u16")";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"protocol":"s7"})", "missing field `sensors`"},
      {R"({"sensors":{}})", "missing field `protocol`"},
      {R"({"protocol":"s7","protocol":"s7","sensors":{}})", "duplicate field `protocol`"},
      {R"({"protocol":"S7","sensors":{}})", "unknown variant `S7`, expected `modbus` or `s7`"},
      {R"({"protocol":5,"sensors":{}})", "invalid type: integer `5`, expected variant identifier"},
      {R"({"protocol":"s7","sensors":{}} x)", "trailing characters"},
      {R"({"protocol":"s7","sensors":{"bt":{)" + sensor_ok + "}}}", "missing field `scale`"},
      {R"({"protocol":"s7","sensors":{"bt":{"scale":1,"scale":2,)" + sensor_ok + "}}}", "duplicate field `scale`"},
      {R"({"protocol":"s7","dbNumber":70000,"sensors":{}})", "invalid value: integer `70000`, expected u16"},
      {R"({"protocol":"s7","dbNumber":-1,"sensors":{}})", "invalid value: integer `-1`, expected u16"},
      {R"({"protocol":"s7","dbNumber":5.0,"sensors":{}})", "invalid type: floating point `5.0`, expected u16"},
      {R"({"protocol":"modbus","unitId":256,"sensors":{}})", "invalid value: integer `256`, expected u8"},
      {R"({"protocol":"s7","readSize":"80","sensors":{}})", "invalid type: string \"80\", expected u16"},
      {R"({"protocol":"s7","sensors":[]})", "invalid type: sequence, expected a map"},
      {R"({"protocol":"s7","sensors":{"bt":5}})", "invalid type: integer `5`, expected struct SensorMapping"},
      {R"({"protocol":"s7","sensors":{"bt":{"enabled":1,"address":1,"dataType":"u16","scale":1}}})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"protocol":"s7","sensors":{"bt":{"enabled":true,"address":1,"dataType":null,"scale":1}}})",
       "invalid type: unit value, expected a string"},
      {R"({"protocol":"s7","sensors":{"bt":{"scale":"x",)" + sensor_ok + "}}}",
       "invalid type: string \"x\", expected f64"},
      // The first bad member in text order is the one reported.
      {R"({"protocol":"s7","sensors":{"bt":{"address":-1,"enabled":"y","dataType":"u16","scale":1}}})",
       "invalid value: integer `-1`, expected u16"},
      {R"("s7")", "invalid type: string \"s7\", expected internally tagged enum RegisterMap"},
      {R"([])", "invalid length 0, expected internally tagged enum RegisterMap"},
      {R"(["s7", 1, 2, 3])", "invalid length 3, expected struct S7RegisterMap with 4 elements"},
      {R"(["modbus"])", "invalid length 4, expected struct ModbusRegisterMap with 5 elements"},
      {R"(["s7", 1, 2, 3, {"bt": [true, null, null, 3]}])",
       "invalid length 4, expected struct SensorMapping with 12 elements"},
      {R"(["s7", 1, 2, 3, {}, 9])", "invalid length 5, expected 4 elements in sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = deserialize_register_map(c.text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), AppError::Kind::Serialization);
    EXPECT_EQ(r.error().message(), c.error);
  }
}

TEST(RegisterMap, DeepNestingIsRefusedBeforeItExhaustsTheStack) {
  // Without a depth limit, a recursive reader would need a stack frame or more for each of the
  // million open brackets.
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  auto r = deserialize_register_map(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "recursion limit exceeded");
  // 100 arrays inside the outer object make 101 open levels, which must still pass, even below a
  // member the map doesn't know.
  const std::string nested_ok = R"({"protocol":"s7","sensors":{},"extra":)" + std::string(100, '[') +
                                std::string(100, ']') + "}";
  EXPECT_TRUE(deserialize_register_map(nested_ok).ok());
}

TEST(RegisterMap, SyntaxErrorsFail) {
  for (const char* text : {"", "{", "{\"protocol\":", "nul", "{\"protocol\":\"s7\",}"}) {
    SCOPED_TRACE(text);
    auto r = deserialize_register_map(text);
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().message().empty());
    // That text belongs to a complete value with something after it; these inputs break off or go
    // wrong inside the value.
    EXPECT_NE(r.error().message(), "trailing characters");
  }
}

SensorMapping sensor(const char* type, uint16_t address, double scale = 1, double offset = 0) {
  SensorMapping s;
  s.enabled = true;
  s.data_type = type;
  s.address = address;
  s.scale = scale;
  s.offset = offset;
  return s;
}

TEST(RegisterMap, DecodeS7Sensor) {
  // Multi-byte values are stored high byte first. The same two bytes FF 38 serve both signs: -200
  // as i16 and 65336 as u16.
  std::vector<uint8_t> block(16, 0);
  block[10] = 0xFF;  // i16 -200 at 10
  block[11] = 0x38;
  block[0] = 0x7F;  // f32 NaN at 0
  block[1] = 0xC0;
  block[4] = 0x42;  // f32 100.0 at 4
  block[5] = 0xC8;
  block[12] = 0x00;  // u32 65538 at 12
  block[13] = 0x01;
  block[14] = 0x00;
  block[15] = 0x02;
  // An f32 of 100 with scale 2 and offset 1 gives 100 / 2 + 1 = 51. A value that runs past the
  // block loses its offset and gives 0, while NaN counts as a raw 0 and keeps it, giving 5. Type
  // names must match exactly: U16 is treated as an unknown type and reads the single byte FF, 255.
  struct Case {
    const char* name;
    SensorMapping s;
    double value;
  } cases[] = {
      {"i16 scaled", sensor("i16", 10, 10), -20.0},
      {"u16", sensor("u16", 10), 65336.0},
      {"u16 at last byte", sensor("u16", 15, 1, 7), 0.0},
      {"address past end", sensor("u8", 16, 1, 7), 0.0},
      {"f32 NaN counts as 0", sensor("f32", 0, 1, 5), 5.0},
      {"f32", sensor("f32", 4, 2, 1), 51.0},
      {"f32 past end", sensor("f32", 13, 1, 3), 0.0},
      {"u32", sensor("u32", 12), 65538.0},
      {"upper-case type reads one byte", sensor("U16", 10), 255.0},
      {"other type one byte", sensor("byte", 11), 56.0},
      {"scale 0 divides by 1", sensor("u16", 10, 0, 1), 65337.0},
      {"scale -0 divides by 1", sensor("u16", 10, -0.0), 65336.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = decode_s7_sensor(block, c.s);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, c.value);
  }
  // The address is past the block as well, which shows that being disabled is decided first: no
  // value, rather than 0.
  auto off = sensor("u16", 100);
  off.enabled = false;
  EXPECT_EQ(decode_s7_sensor(block, off), std::nullopt);
  // Only a zero scale is replaced by 1; a NaN scale goes through into the result.
  EXPECT_TRUE(std::isnan(*decode_s7_sensor(block, sensor("u16", 10, NAN))));
}

TEST(RegisterMap, DecodeModbusSensor) {
  // With a start of 100, register 0 answers for address 100, so address 102 finds FFFF.
  const std::vector<uint16_t> regs{1, 2, 0xFFFF, 0x42C8, 0x0000, 0x7F80, 0x0000};
  auto le = [](SensorMapping s) {
    s.byte_order = "LE";
    return s;
  };
  auto be_text = [](SensorMapping s) {
    // Only upper-case LE swaps the words, so this sensor is still read high word first.
    s.byte_order = "le";
    return s;
  };
  // The start is subtracted in 16 bits: 99 - 100 becomes 65535, far beyond the seven registers,
  // and gives 0. Registers 1 and 2 as u32 give 1 * 65536 + 2 = 65538, or 2 * 65536 + 1 = 131073
  // with the words swapped. A u32 at 106 finds only one register left and gives 0, without its
  // offset of 4.
  struct Case {
    const char* name;
    SensorMapping s;
    uint16_t start;
    double value;
  } cases[] = {
      {"u16", sensor("u16", 102), 100, 65535.0},
      {"i16", sensor("i16", 102, 10), 100, -0.1},
      {"address below start wraps", sensor("u16", 99), 100, 0.0},
      {"address past end", sensor("u16", 107, 1, 3), 100, 0.0},
      {"u32 high word first", sensor("u32", 100), 100, 65538.0},
      {"u32 LE", le(sensor("u32", 100)), 100, 131073.0},
      {"byte order must be exactly LE", be_text(sensor("u32", 100)), 100, 65538.0},
      {"f32", sensor("f32", 103, 1, 1), 100, 101.0},
      {"u32 needs two registers", sensor("u32", 106, 1, 4), 100, 0.0},
      {"other type one register", sensor("x", 102), 100, 65535.0},
      {"scale 0", sensor("u16", 100, 0, 0.5), 100, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = decode_modbus_sensor(regs, c.s, c.start);
    ASSERT_TRUE(v.has_value());
    // Allows for rounding, since a result such as -0.1 has no exact binary form.
    EXPECT_DOUBLE_EQ(*v, c.value);
  }
  // Non-finite Modbus floats pass through.
  EXPECT_TRUE(std::isinf(*decode_modbus_sensor(regs, sensor("f32", 105), 100)));
  // Far out of reach, yet the result is no value rather than 0, as for S7.
  auto off = sensor("u16", 9999);
  off.enabled = false;
  EXPECT_EQ(decode_modbus_sensor(regs, off, 0), std::nullopt);
}

}  // namespace
}  // namespace brimvale
