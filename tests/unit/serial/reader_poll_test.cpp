// One poll of each live reader against scripted controllers: which requests
// go out, and what the poll makes of the answers.
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "serial/modbus_reader.h"
#include "serial/s7_reader.h"

namespace brimvale {
namespace {

// Scale 1 with the offset left at its default makes the decoded value equal the raw one. Block,
// function code and unit id stay unset, so the map's own settings apply.
SensorMapping sensor(std::uint16_t address, std::string type, bool enabled = true) {
  SensorMapping s;
  s.enabled = enabled;
  s.address = address;
  s.data_type = std::move(type);
  s.scale = 1;
  return s;
}

SensorMapping in_db(SensorMapping s, std::uint16_t db) {
  s.db_number = db;
  return s;
}

// ---- S7 ----

// A controller whose blocks hold `size` bytes valued by their offset; reads
// of the blocks in `broken`, or longer than `max_length`, fail.
struct FakeS7 {
  std::set<std::uint16_t> broken;
  std::uint16_t max_length = 0xFFFF;
  std::uint16_t size = 200;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> reads;

  // The returned function holds a pointer to this fake, so the fake must outlive it.
  S7BlockReader reader() {
    return [this](std::uint16_t db, std::uint16_t length) -> Result<std::vector<std::uint8_t>> {
      // Recorded before the failure check, so that refused attempts show up in the expected
      // sequences too.
      reads.emplace_back(db, length);
      if (broken.count(db) || length > max_length) return AppError::serial("S7 read DB failed");
      std::vector<std::uint8_t> bytes(std::min(length, size));
      // With 200 bytes at most, the offset fits in a byte and no two bytes of a block are equal,
      // so a decoded value tells where it was read.
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
      return bytes;
    };
  }
};

// The map's own block is read first, even if no sensor lives in it, with readSize or the end of
// its sensor if that is larger. Another block is read up to its sensor's end, but at least 40
// bytes. After a refusal the shorter lengths 80 and 40 follow: an f32 at 100 ends at 104, giving
// 104, 80, 40. A u16 at 65535 ends at 65537, which wraps to 1 in 16 bits, so readSize wins.
TEST(S7Poll, BlocksLengthsAndAttempts) {
  struct Case {
    const char* name;
    SensorMap sensors;
    std::uint16_t read_size;
    std::uint16_t max_length;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> reads;
  };
  const Case cases[] = {
      {"no enabled sensor: the map's block with readSize", {{"bt", sensor(0, "u16", false)}}, 80, 0xFFFF, {{2, 80}}},
      {"f32 beyond readSize: 104, then 80, then 40", {{"bt", sensor(100, "f32")}}, 80, 40, {{2, 104}, {2, 80}, {2, 40}}},
      {"sensor block: at least 40", {{"bt", in_db(sensor(10, "u16"), 7)}}, 80, 0xFFFF, {{2, 80}, {7, 40}}},
      {"62 bytes fall back to 40 without 80", {{"bt", in_db(sensor(60, "i16"), 7)}}, 80, 40,
       {{2, 80}, {2, 40}, {7, 62}, {7, 40}}},
      {"disabled sensor adds no block", {{"bt", in_db(sensor(10, "u16", false), 9)}}, 80, 0xFFFF, {{2, 80}}},
      {"small readSize: the fallback asks for more", {}, 10, 0xFFFF, {{2, 10}}},
      {"an end past 65535 wraps and does not enlarge", {{"bt", sensor(65535, "u16")}}, 80, 0xFFFF, {{2, 80}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    S7RegisterMap map;
    map.read_size = c.read_size;
    map.sensors = c.sensors;
    FakeS7 plc;
    plc.max_length = c.max_length;
    (void)s7_poll_db_blocks(plc.reader(), map);
    EXPECT_EQ(plc.reads, c.reads);
  }
  // In the table the 10-byte read succeeds at once and hides the rest of the list. Here the
  // fallback 40 follows although it is longer than the first attempt, while 80 is left out.
  EXPECT_EQ(s7_read_attempt_lengths(10), (std::vector<std::uint16_t>{10, 40}));
}

TEST(S7Poll, FallbackDataDecodesZeroBeyondIt) {
  S7RegisterMap map;
  map.sensors = {{"bean", sensor(60, "u16")}, {"air", sensor(2, "u16")}};
  FakeS7 plc;
  // Refuses the default 80 bytes, so the poll settles for 40. Offset 60 then lies outside the data
  // and decodes to 0 without failing the block, while the u16 at 2 joins bytes 02 and 03, high
  // byte first.
  plc.max_length = 40;
  auto blocks = s7_poll_db_blocks(plc.reader(), map);
  ASSERT_TRUE(blocks.ok());
  ASSERT_EQ(blocks->size(), 1u);
  const ReadDbResult& b = (*blocks)[0];
  EXPECT_EQ(b.byteCount, 40u);
  EXPECT_EQ(b.parsed.at("bean"), 0.0);
  EXPECT_EQ(b.parsed.at("air"), 0x0203);
  EXPECT_EQ(b.rawHex.substr(0, 11), "00 01 02 03");
}

TEST(S7Poll, FailedBlocksKeepTheirPlaceAndOnlyAllFailedFails) {
  S7RegisterMap map;
  // Three sensors but two blocks: the disabled one in block 1 causes no read and is not counted in
  // the error text below either.
  map.sensors = {{"bean", in_db(sensor(0, "u16"), 7)}, {"air", sensor(0, "u16")}, {"off", in_db(sensor(0, "u16", false), 1)}};
  FakeS7 plc;
  // Block 2 fails at every length, yet the poll succeeds because block 7 answers. The failed block
  // stays in the list as an empty entry, and its sensor gets no value at all, not even 0.
  plc.broken = {2};
  auto blocks = s7_poll_db_blocks(plc.reader(), map);
  ASSERT_TRUE(blocks.ok());
  ASSERT_EQ(blocks->size(), 2u);
  EXPECT_EQ((*blocks)[0].dbNumber, 2);
  EXPECT_EQ((*blocks)[0].byteCount, 0u);
  EXPECT_EQ((*blocks)[0].rawHex, "");
  EXPECT_TRUE((*blocks)[0].parsed.empty());
  EXPECT_EQ((*blocks)[1].dbNumber, 7);
  // Bytes 00 and 01 read high byte first give 1.
  EXPECT_EQ((*blocks)[1].parsed.at("bean"), 1.0);

  plc.broken = {2, 7};
  auto none = s7_poll_db_blocks(plc.reader(), map);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "All 2 DB reads failed — connection lost");
}

// ---- Modbus ----

using Request = std::tuple<int, int, int, int>;  // function code, unit, start, count

// Registers read as fc * 10000 + address, so each group's data is its own.
struct FakeModbus {
  std::vector<Request> requests;
  std::optional<std::size_t> fail_at;

  ModbusRegisterReader reader() {
    return [this](std::uint8_t fc, std::uint8_t unit, std::uint16_t start,
                  std::uint16_t count) -> Result<std::vector<std::uint16_t>> {
      requests.emplace_back(fc, unit, start, count);
      // fail_at counts from zero and the request is already in the list, hence the minus one.
      if (fail_at && requests.size() - 1 == *fail_at) return AppError::serial("Modbus exception: function=0x84 code=0x02 (Illegal Data Address)");
      std::vector<std::uint16_t> regs(count);
      // The unit id plays no part, so two units give equal values. With function code 4, addresses
      // above 25535 wrap in 16 bits; the cases with such addresses check requests and sizes, not
      // values.
      for (std::uint16_t i = 0; i < count; ++i) regs[i] = static_cast<std::uint16_t>(fc * 10000 + start + i);
      return regs;
    };
  }
};

// An empty optional leaves the map's setting in force, which by default is function code 4 and
// unit id 1.
SensorMapping with_group(SensorMapping s, std::optional<std::uint8_t> fc, std::optional<std::uint8_t> unit) {
  s.function_code = fc;
  s.unit_id = unit;
  return s;
}

TEST(ModbusPoll, RequestsPerGroup) {
  struct Case {
    const char* name;
    SensorMap sensors;
    std::vector<Request> requests;
    std::size_t merged;
  };
  // Each group of function code and unit id is read as one span from its lowest to its highest
  // register, gaps included, in requests of at most 125. The merged data spans all groups
  // together, so single registers at 100 and 40000 in two groups cost two requests but still give
  // 40000 - 100 + 1 = 39901 entries.
  const Case cases[] = {
      {"one span for one group", {{"a", sensor(0, "u16")}, {"b", sensor(1, "f32")}, {"c", sensor(10, "u16")}},
       {{4, 1, 0, 11}}, 11},
      {"spans longer than 125 are split", {{"a", sensor(0, "u16")}, {"b", sensor(299, "u16")}},
       {{4, 1, 0, 125}, {4, 1, 125, 125}, {4, 1, 250, 50}}, 300},
      {"groups in (function code, unit) order", {{"a", with_group(sensor(5, "u16"), 4, std::nullopt)},
                                                 {"b", with_group(sensor(5, "u16"), 3, std::nullopt)}},
       {{3, 1, 5, 1}, {4, 1, 5, 1}}, 1},
      {"any code but 3 reads input registers", {{"a", with_group(sensor(5, "u16"), 1, std::nullopt)}}, {{4, 1, 5, 1}}, 1},
      {"unit ids make groups", {{"a", with_group(sensor(7, "u16"), std::nullopt, 2)}, {"b", sensor(7, "u16")}},
       {{4, 1, 7, 1}, {4, 2, 7, 1}}, 1},
      {"distant addresses of one group", {{"a", sensor(100, "u16")}, {"b", sensor(40000, "u16")}}, {}, 39901},
      {"distant addresses of two groups", {{"a", sensor(100, "u16")}, {"b", with_group(sensor(40000, "u16"), std::nullopt, 2)}},
       {{4, 1, 100, 1}, {4, 2, 40000, 1}}, 39901},
      {"all disabled: nothing sent", {{"a", sensor(3, "u16", false)}}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModbusRegisterMap map;
    map.sensors = c.sensors;
    FakeModbus device;
    auto data = modbus_read_sensor_registers(device.reader(), map);
    ASSERT_TRUE(data.ok());
    // Too many requests to list, so the table's empty list is not compared. 39901 registers make
    // 319 full requests and a last one of 26, starting at 39975.
    if (std::string(c.name) == "distant addresses of one group") {
      EXPECT_EQ(device.requests.size(), 320u);
      EXPECT_EQ(device.requests.back(), Request(4, 1, 100 + 319 * 125, 26));
    } else {
      EXPECT_EQ(device.requests, c.requests);
    }
    EXPECT_EQ(data->merged.size(), c.merged);
  }
}

TEST(ModbusPoll, SensorsSharingAnAddressDecodeTheirOwnGroup) {
  ModbusRegisterMap map;
  map.sensors = {{"holding", with_group(sensor(5, "u16"), 3, std::nullopt)},
                 {"input", with_group(sensor(5, "u16"), 4, std::nullopt)},
                 {"unit2", with_group(sensor(5, "u16"), 4, 2)},
                 {"wide", with_group(sensor(4, "u32"), 3, std::nullopt)}};
  FakeModbus device;
  auto data = modbus_read_sensor_registers(device.reader(), map);
  ASSERT_TRUE(data.ok());
  // Address 5 has only one place in the merged data but two different contents here, 30005 and
  // 40005, so each sensor must be decoded from its own group. The u32 at 4 takes registers 4 and 5
  // of the function code 3 group, high word first.
  const SensorValues values = decode_modbus_groups(*data, map);
  EXPECT_EQ(values.at("holding"), 30005);
  EXPECT_EQ(values.at("input"), 40005);
  EXPECT_EQ(values.at("unit2"), 40005);
  EXPECT_EQ(values.at("wide"), 30004.0 * 65536 + 30005);
  // The merged data starts at the lowest address of any group and covers 4 and 5.
  EXPECT_EQ(data->global_start, 4);
  EXPECT_EQ(data->merged.size(), 2u);
}

TEST(ModbusPoll, AnyFailedRequestFailsThePoll) {
  ModbusRegisterMap map;
  map.sensors = {{"a", with_group(sensor(1, "u16"), 3, std::nullopt)},
                 {"b", sensor(1, "u16")},
                 {"c", with_group(sensor(1, "u16"), 4, 9)}};
  FakeModbus device;
  // The groups go out as (3, 1), (4, 1), (4, 9). The second one fails, so the third is not sent
  // and the data of the first is given up, unlike the S7 poll, which keeps partial results.
  device.fail_at = 1;
  auto data = modbus_read_sensor_registers(device.reader(), map);
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.error().message(), "Modbus exception: function=0x84 code=0x02 (Illegal Data Address)");
  EXPECT_EQ(device.requests.size(), 2u);
}

}  // namespace
}  // namespace brimvale
