// Register-scan passes and their comparison over scripted readers: request
// arithmetic (chunks, the 125-register limit, ranges up to 65535), decoding,
// classification and the change events.

#include "serial/register_scan_pass.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "serial/register_scan_events.h"

namespace brimvale {
namespace {

using nlohmann::json;
using Request = std::pair<std::uint32_t, std::uint32_t>;  // offset, count

// A controller area of `size` bytes whose byte k holds k & 0xFF; a read that
// leaves the area or asks for more than `max_count` bytes fails.
struct FakeS7Area {
  std::uint32_t size = 0;
  // The largest single read that succeeds; setting it to the chunk size imitates a controller with
  // a limited PDU.
  std::uint32_t max_count = 65535;
  std::vector<Request> requests;
  std::vector<std::uint8_t> bytes;  // when set, the area's contents
  std::uint32_t extra_bytes = 0;    // sent beyond what was asked

  // The returned function keeps a pointer to this object, so the area must stay in place while a
  // pass uses it.
  S7AreaRead reader() {
    return [this](std::uint16_t offset, std::uint16_t count) -> Result<std::vector<std::uint8_t>> {
      // Logged before the bounds check, so failed reads show up in the request lists too.
      requests.emplace_back(offset, count);
      // The sum is taken in 32 bits, so a read of 92 bytes at 65444 ends at 65536 and does not
      // wrap to 0.
      if (count > max_count || std::uint32_t{offset} + count > size) {
        return AppError::serial("S7 read area failed: Invalid address");
      }
      std::vector<std::uint8_t> out;
      // The extra bytes are added after the bounds check, so an overlong reply still counts as a
      // success.
      for (std::uint32_t k = offset; k < std::uint32_t{offset} + count + extra_bytes; ++k) {
        // Past the end of the scripted contents the k & 0xFF pattern takes over.
        out.push_back(k < bytes.size() ? bytes[k] : static_cast<std::uint8_t>(k & 0xFF));
      }
      return out;
    };
  }
};

// Register k holds 65535 - k, so each address has its own value and a shifted decode shows at
// once. Like the S7 fake, it logs a request before deciding whether it fails.
struct FakeRegisters {
  std::vector<Request> requests;
  // The default cannot equal a 16-bit address, so no read fails unless a test sets it.
  std::uint32_t fail_at = UINT32_MAX;  // a read starting here fails

  ModbusRegistersRead reader() {
    return [this](std::uint16_t address, std::uint16_t count) -> Result<std::vector<std::uint16_t>> {
      requests.emplace_back(address, count);
      if (address == fail_at) return AppError::serial("Modbus exception code 2");
      std::vector<std::uint16_t> out;
      for (std::uint32_t k = 0; k < count; ++k) out.push_back(static_cast<std::uint16_t>(0xFFFF - address - k));
      return out;
    };
  }
};

// Parses each payload as it arrives, so malformed JSON throws inside emit. The lock covers only
// emit; tests read events directly once diff_snapshot has returned.
class Recorder : public EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard<std::mutex> hold(mutex_);
    events.emplace_back(std::string(event), json::parse(payload_json));
  }
  std::vector<std::pair<std::string, json>> events;

 private:
  std::mutex mutex_;
};

// Only the lower-case letters i, q and m select their areas. Whatever else the table tries,
// including upper case, an empty text and no value, ends as a data block, and only that label
// carries the block number.
TEST(ScanArea, CodesAndLabels) {
  struct Case {
    std::optional<std::string> area;
    std::uint8_t code;
    const char* label;
  } cases[] = {{"i", 0x81, "i"},          {"q", 0x82, "q"},           {"m", 0x83, "m"},
               {"db", 0x84, "db7"},       {"DB", 0x84, "db7"},        {"I", 0x84, "db7"},
               {std::nullopt, 0x84, "db7"}, {"", 0x84, "db7"},        {"x", 0x84, "db7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.area.value_or("<none>"));
    EXPECT_EQ(s7_area_code(c.area), c.code);
    EXPECT_EQ(s7_area_label(c.code, 7), c.label);
  }
  EXPECT_EQ(modbus_area_label(3), "holding");
  EXPECT_EQ(modbus_area_label(4), "input");
  // 16 is neither 3 nor 4 and still gets the input label.
  EXPECT_EQ(modbus_area_label(16), "input");
}

TEST(ScanArea, ChunkLeavesRoomForTheReplyOverheadAndIsNeverEmpty) {
  // 18 bytes go to the overhead: 240 - 18 = 222 and 480 - 18 = 462. From 18 down the result is
  // held at 1, since a chunk of 0 would never advance a pass and an unsigned subtraction would
  // wrap.
  const std::pair<std::uint16_t, std::uint16_t> cases[] = {{240, 222}, {480, 462}, {19, 1}, {18, 1}, {0, 1}};
  for (auto [pdu, chunk] : cases) EXPECT_EQ(s7_chunk_size(pdu), chunk) << pdu;
}

// The answer may be far longer than a probe: 65536 bytes are found with reads of at most 462. The
// result is never below 2 here, even for a one-byte range, which is why the passes must bound
// their requests by the range as well.
TEST(S7ScanPass, ReadableLengthSearchKeepsEveryProbeWithinOnePdu) {
  struct Case {
    const char* name;
    std::uint16_t start, end;
    std::uint32_t area_size;
    std::uint32_t length;
  } cases[] = {
      {"reads of up to 100 bytes succeed", 0, 999, 100, 100},
      {"range inside the area", 10, 49, 1000, 40},
      {"end equal to start", 5, 5, 1000, 2},
      {"whole address space", 0, 65535, 65536, 65536},
      {"large range, small area", 0, 65535, 1000, 1000},
      {"start at the top", 65534, 65535, 65536, 2},
      {"start at the very last byte", 65535, 65535, 65537, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second member is max_count, so a probe above 462 bytes fails just like one outside the
    // area.
    FakeS7Area area{c.area_size, 462};  // a PDU of 480, as the snap7 server grants
    EXPECT_EQ(s7_readable_length(area.reader(), c.start, c.end, 462), c.length);
    for (auto [offset, count] : area.requests) {
      EXPECT_LE(count, 462u);
      EXPECT_GE(offset, c.start);
      // This matters for the start at 65535: that fake area is 65537 bytes long and would answer a
      // two-byte read there, so only this check catches a probe past the address space.
      EXPECT_LE(offset + count, 65536u);
    }
    // Halving 65536 down to 1 takes 16 steps, while walking it in steps of 462 would take 142
    // reads.
    EXPECT_LE(area.requests.size(), 20u);  // a binary search, not a walk
  }
}

// The end address is inclusive, so 0 to 6 is seven bytes in one request. They decode as 0x0001 =
// 1, 0xFFFE = -2 and 0x8000 = -32768, and the keys hold byte offsets, not value indexes.
TEST(S7ScanPass, PassReadsInChunksAndDecodesBigEndianValues) {
  FakeS7Area area{1000};
  area.bytes = {0x00, 0x01, 0xFF, 0xFE, 0x80, 0x00, 0x7F};
  ScanSnapshot s = scan_s7_area(area.reader(), 222, 0x84, 3, 0, 6, "int", 7);
  EXPECT_EQ(area.requests, (std::vector<Request>{{0, 7}}));
  EXPECT_EQ(s.scanned, 3u);  // the odd last byte is dropped
  EXPECT_EQ(s.errors, 0u);
  EXPECT_EQ(s.values, (std::map<ScanKey, double>{{{"db3", 0}, 1}, {{"db3", 2}, -2}, {{"db3", 4}, -32768}}));

  FakeS7Area floats{1000};
  floats.bytes = {0x42, 0xC8, 0x00, 0x00, 0xBF, 0x80, 0x00, 0x00};  // 100.0f, -1.0f
  // The DB number 3 is passed here too, but area 0x83 is labelled plain "m".
  ScanSnapshot f = scan_s7_area(floats.reader(), 222, 0x83, 3, 0, 7, "float", 8);
  EXPECT_EQ(f.values, (std::map<ScanKey, double>{{{"m", 0}, 100.0}, {{"m", 4}, -1.0}}));
}

// The 444 bytes are read as two chunks of 222, and no value is joined across them: 55 floats use
// 220 bytes, so bytes 220 and 221 are left over and decoding starts afresh at 222.
TEST(S7ScanPass, FloatChunksRestartAtEachChunk) {
  FakeS7Area area{1000};
  ScanSnapshot s = scan_s7_area(area.reader(), 222, 0x84, 1, 0, 443, "float", 444);
  EXPECT_EQ(area.requests, (std::vector<Request>{{0, 222}, {222, 222}}));
  EXPECT_EQ(s.scanned, 110u);  // 55 per chunk; the last 2 bytes of each are not decoded
  EXPECT_TRUE(s.values.count({"db1", 216}));
  EXPECT_FALSE(s.values.count({"db1", 220}));
  EXPECT_TRUE(s.values.count({"db1", 222}));  // 222 is not a multiple of 4 from the start
}

// The bytes requested are the smaller of the range and the readable length, cut into chunks. For
// 65000 to 65535 that is 536 = 222 + 222 + 92 bytes, giving 111 + 111 + 46 = 268 integers. A
// one-byte chunk still sends its requests but never holds a whole integer, so nothing is decoded.
TEST(S7ScanPass, PassRequestArithmetic) {
  struct Case {
    const char* name;
    std::uint16_t chunk, start, end;
    std::uint32_t readable;
    std::vector<Request> requests;
    std::uint32_t scanned;
  } cases[] = {
      {"readable length bounds the range", 222, 0, 999, 100, {{0, 100}}, 50},
      {"single byte range", 222, 5, 5, 2, {{5, 1}}, 0},
      {"range ending at 65535", 222, 65000, 65535, 536, {{65000, 222}, {65222, 222}, {65444, 92}}, 268},
      {"readable length past the top", 222, 65500, 65535, 65536, {{65500, 36}}, 18},
      {"chunk of one byte", 1, 10, 13, 4, {{10, 1}, {11, 1}, {12, 1}, {13, 1}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeS7Area area{65536};
    ScanSnapshot s = scan_s7_area(area.reader(), c.chunk, 0x84, 1, c.start, c.end, "int", c.readable);
    EXPECT_EQ(area.requests, c.requests);
    EXPECT_EQ(s.scanned, c.scanned);
    // Equal counts mean that no two decoded values landed on the same key.
    EXPECT_EQ(s.values.size(), c.scanned);
  }
}

// The second chunk would end at 444 in an area of 300, so it fails and counts as one error, not
// one per value. The first gives 222 / 2 = 111 integers. Its four extra bytes would add values at
// 222 and 224 if they were decoded, which the count and the missing key both rule out.
TEST(S7ScanPass, FailedChunksAreCountedAndExtraBytesIgnored) {
  FakeS7Area area{300};  // the second chunk runs past the area
  area.extra_bytes = 4;
  ScanSnapshot s = scan_s7_area(area.reader(), 222, 0x84, 1, 0, 443, "int", 444);
  EXPECT_EQ(s.errors, 1u);
  EXPECT_EQ(s.scanned, 111u);
  EXPECT_FALSE(s.values.count({"db1", 222}));
}

// Addresses count registers here, not bytes, and the end is inclusive: 65400 to 65535 is 136
// registers, read as 125 + 11. An end below the start sends nothing and is not an error.
TEST(ModbusScanPass, PassRequestArithmetic) {
  struct Case {
    const char* name;
    std::uint16_t start, end;
    std::vector<Request> requests;
  } cases[] = {
      {"0 to 299", 0, 299, {{0, 125}, {125, 125}, {250, 50}}},
      {"end below start", 10, 9, {}},
      {"single register", 7, 7, {{7, 1}}},
      {"range ending at 65535", 65400, 65535, {{65400, 125}, {65525, 11}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRegisters regs;
    ScanSnapshot s = scan_modbus_registers(regs.reader(), 3, c.start, c.end);
    EXPECT_EQ(regs.requests, c.requests);
    std::uint32_t asked = 0;
    for (auto [a, n] : c.requests) asked += n;
    EXPECT_EQ(s.scanned, asked);
    EXPECT_EQ(s.errors, 0u);
  }
  FakeRegisters all;
  ScanSnapshot s = scan_modbus_registers(all.reader(), 4, 0, 65535);
  // 524 full reads cover 65500 registers and the last one takes the remaining 36. A 16-bit loop
  // address would wrap at the top and never finish.
  EXPECT_EQ(all.requests.size(), 525u);
  EXPECT_EQ(s.scanned, 65536u);
  EXPECT_EQ(s.values.at({"input", 0}), 65535.0);  // unsigned, not -1
  EXPECT_EQ(s.values.at({"input", 65535}), 0.0);
}

// The read at 125 fails as a whole, leaving 300 - 125 = 175 registers. The third request shows
// that the pass moves on to 250 instead of ending or repeating the failed read.
TEST(ModbusScanPass, AFailedReadIsCountedAndThePassGoesOn) {
  FakeRegisters regs;
  regs.fail_at = 125;
  ScanSnapshot s = scan_modbus_registers(regs.reader(), 3, 0, 299);
  EXPECT_EQ(regs.requests.size(), 3u);
  EXPECT_EQ(s.errors, 1u);
  EXPECT_EQ(s.scanned, 175u);
  EXPECT_TRUE(s.values.count({"holding", 250}));
  EXPECT_FALSE(s.values.count({"holding", 125}));
}

// In this table a step of exactly 1 is binary at any level, as is a jump between 0 and 255 or
// 65535. Smaller steps are gradual and other larger ones significant. 1 + 1e-17 rounds to exactly
// 1 in a double, so nothing changed. NaN on either side gives no change, and neither does infinity
// to infinity, whose difference is NaN.
TEST(ScanDiff, ClassifiesChanges) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  struct Case {
    double old_value, new_value;
    const char* type;  // nullptr: no change
  } cases[] = {
      {0, 1, "binary"},       {1, 0, "binary"},     {0, 255, "binary"},      {65535, 0, "binary"},
      {0, 65535, "binary"},   {7, 8, "binary"},     {-1, 0, "binary"},       {7, 7.5, "gradual"},
      {7, 9, "significant"},  {0, 2, "significant"}, {3, 100, "significant"}, {5, 5, nullptr},
      {1, 1 + 1e-17, nullptr}, {nan, 1, nullptr},   {1, nan, nullptr},       {1, inf, "significant"},
      {inf, inf, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.old_value) + " -> " + std::to_string(c.new_value));
    auto type = classify_change(c.old_value, c.new_value);
    if (c.type) {
      ASSERT_TRUE(type.has_value());
      EXPECT_EQ(*type, c.type);
    } else {
      EXPECT_FALSE(type.has_value());
    }
  }
}

// Only keys present in both snapshots are compared, and the unchanged 10 at address 2 stays
// silent, which leaves the events for addresses 0 and 4.
TEST(ScanDiff, EmitsOneChangeEventPerMovedValue) {
  ScanSnapshot before, after;
  before.values = {{{"db2", 0}, 0}, {{"db2", 2}, 10}, {{"db2", 4}, 5}, {{"db2", 6}, 1}};
  after.values = {{{"db2", 0}, 1}, {{"db2", 2}, 10}, {{"db2", 4}, std::numeric_limits<double>::infinity()},
                  {{"db2", 8}, 3}};  // 6 left, 8 new: neither reports
  auto sink = std::make_shared<Recorder>();
  // Taken before the call from the wall clock, so it is a lower bound for the event's time stamp.
  const auto before_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
  diff_snapshot(AppHandle(sink), before, after, 2);
  ASSERT_EQ(sink->events.size(), 2u);
  const auto& [name, first] = sink->events[0];
  EXPECT_EQ(name, "register-scan:change");
  EXPECT_EQ(first["address"], 0);
  EXPECT_EQ(first["area"], "db2");
  EXPECT_EQ(first["dbNumber"], 2);
  EXPECT_EQ(first["oldValue"], 0.0);
  EXPECT_EQ(first["newValue"], 1.0);
  EXPECT_EQ(first["changeType"], "binary");
  EXPECT_GE(first["timestamp"].get<std::int64_t>(), before_ms);
  const json& second = sink->events[1].second;
  EXPECT_EQ(second["address"], 4);
  // JSON has no infinity, so the new value arrives as null while the change type still tells that
  // it moved.
  EXPECT_TRUE(second["newValue"].is_null());
  EXPECT_EQ(second["changeType"], "significant");

  auto modbus = std::make_shared<Recorder>();
  ScanSnapshot a, b;
  a.values = {{{"holding", 9}, 7}};
  b.values = {{{"holding", 9}, 7.5}};
  // Without a DB number the field is still sent, as null, so the payload keeps its shape.
  diff_snapshot(AppHandle(modbus), a, b, std::nullopt);
  ASSERT_EQ(modbus->events.size(), 1u);
  EXPECT_TRUE(modbus->events[0].second["dbNumber"].is_null());
  EXPECT_EQ(modbus->events[0].second["changeType"], "gradual");
}

// Whole texts are compared, so field names, their order, the explicit null and the form of numbers
// are all fixed: a whole double keeps its ".0", while addresses and counters have none.
TEST(ScanEvents, PayloadTexts) {
  EXPECT_EQ(serialize_scan_status({"scanning", std::nullopt}), R"({"status":"scanning","message":null})");
  EXPECT_EQ(serialize_scan_status({"error", "Serial error: Scanner: no address found"}),
            R"({"status":"error","message":"Serial error: Scanner: no address found"})");
  EXPECT_EQ(serialize_scan_progress({300, 299, 1}), R"({"total":300,"scanned":299,"errors":1})");
  EXPECT_EQ(serialize_scan_change({65535, "holding", std::nullopt, 0, 255, "binary", 1700000000123}),
            R"({"address":65535,"area":"holding","dbNumber":null,"oldValue":0.0,"newValue":255.0,)"
            R"("changeType":"binary","timestamp":1700000000123})");
}

}  // namespace
}  // namespace brimvale
