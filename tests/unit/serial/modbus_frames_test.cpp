/*
 * Pins the byte layout of Modbus TCP requests and the checks on replies, without a socket.
 * Builders produce a 12-byte frame; the reply checks take that same frame back, so function,
 * register count and echoed values are judged against what was sent. A read reply is checked by
 * its first 9 bytes and yields the number of data bytes still to come, while a write reply is
 * checked whole.
 */
#include "serial/modbus_frames.h"

#include <gtest/gtest.h>

#include <vector>

namespace brimvale {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes(const ModbusRequest& r) { return Bytes(r.begin(), r.end()); }

TEST(ModbusFrames, RequestsAreTwelveBigEndianBytes) {
  // Start 0x0102 is sent as 01 02 and 125 registers as 00 7D. The 00 06 in the header counts the
  // bytes after it: unit, function and four bytes of data.
  EXPECT_EQ(bytes(build_read_registers_request(1, 1, 4, 0x0102, 125)),
            (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x04, 0x01, 0x02, 0x00, 0x7D}));
  // A coil that is switched on is sent as FF 00, one that is switched off as 00 00.
  EXPECT_EQ(bytes(build_write_single_coil_request(0xABCD, 7, 10, true)),
            (Bytes{0xAB, 0xCD, 0x00, 0x00, 0x00, 0x06, 0x07, 0x05, 0x00, 0x0A, 0xFF, 0x00}));
  EXPECT_EQ(bytes(build_write_single_coil_request(2, 1, 10, false)).back(), 0x00);
  // -1 travels in two's complement.
  EXPECT_EQ(bytes(build_write_single_register_request(3, 1, 40, static_cast<uint16_t>(int16_t{-1}))),
            (Bytes{0x00, 0x03, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x00, 0x28, 0xFF, 0xFF}));
}

TEST(ModbusFrames, ReadReplyHeadChecks) {
  const auto read4 = build_read_registers_request(1, 1, 4, 0, 1);
  const auto read3_200 = build_read_registers_request(1, 1, 3, 0, 200);
  const auto read0 = build_read_registers_request(1, 1, 3, 0, 0);
  // The last byte is the data byte count in a normal reply, but the exception code when the
  // function has its high bit set.
  auto head = [](uint8_t function, uint8_t byte) {
    return std::array<uint8_t, 9>{0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, function, byte};
  };
  // The expected count is two bytes per register. 200 registers need 400, which does not fit one
  // byte; 400 mod 256 is 144, so the row with 144 shows that the comparison uses the full number.
  // A request for 0 registers fails even when the count agrees, and the 0x83 row shows that an
  // exception is reported even if its function differs from the requested one.
  struct Case {
    const char* name;
    ModbusRequest request;
    std::array<uint8_t, 9> head;
    const char* error;  // nullptr: success with `length`
    size_t length;
  } cases[] = {
      {"ok", read4, head(4, 2), nullptr, 2},
      {"exception", read4, head(0x84, 2), "Modbus exception: function=0x84 code=0x02 (Illegal Data Address)", 0},
      {"exception 0", read4, head(0x84, 0), "Modbus exception: function=0x84 code=0x00 (Unknown)", 0},
      {"exception 7", read4, head(0x83, 7), "Modbus exception: function=0x83 code=0x07 (Unknown)", 0},
      {"function", read4, head(3, 2), "Modbus: expected function 0x04, got 0x03", 0},
      {"count 0", read4, head(4, 0), "Modbus: unexpected byte count 0 (expected 2)", 0},
      {"count odd", read4, head(4, 3), "Modbus: unexpected byte count 3 (expected 2)", 0},
      {"request 0", read0, head(3, 0), "Modbus: unexpected byte count 0 (expected 0)", 0},
      {"request 200", read3_200, head(3, 144), "Modbus: unexpected byte count 144 (expected 400)", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = check_read_reply_head(c.request, c.head);
    if (!c.error) {
      ASSERT_TRUE(r.ok()) << r.error().message();
      EXPECT_EQ(*r, c.length);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

TEST(ModbusFrames, ExceptionTexts) {
  const char* texts[] = {"Unknown", "Illegal Function", "Illegal Data Address", "Illegal Data Value",
                         "Server Device Failure", "Acknowledge", "Server Device Busy", "Unknown"};
  // Codes 1 to 6 have names; 0 and 7 stand for the values on either side.
  for (uint8_t code = 0; code < 8; ++code) EXPECT_STREQ(modbus_exception_text(code), texts[code]);
}

TEST(ModbusFrames, RegisterValuesAreBigEndianPairs) {
  EXPECT_EQ(decode_register_values(Bytes{0x01, 0x02, 0xFF, 0xFE}), (std::vector<uint16_t>{0x0102, 0xFFFE}));
}

TEST(ModbusFrames, WriteReplyMustEchoTheRequest) {
  const auto coil = build_write_single_coil_request(9, 1, 10, true);
  const auto reg = build_write_single_register_request(9, 1, 40, 300);
  Bytes echo = bytes(coil);
  Bytes wrong_value = echo;
  // Byte 10 is the high half of the coil value, so FF 00 becomes 00 00 and the reply confirms
  // "off" for a request that said "on".
  wrong_value[10] = 0x00;
  Bytes wrong_tid = echo;
  // Low byte of the transaction id, 9 in the request.
  wrong_tid[1] = 8;
  Bytes other_unit = echo;  // gateways may answer with another unit id
  other_unit[6] = 0xFF;
  // An exception reply is only 9 bytes long and carries the function plus 0x80, so 0x05 comes back
  // as 0x85. It has to be recognised before the echo comparison, which would otherwise report it
  // as a bad echo.
  struct Case {
    const char* name;
    ModbusWriteKind kind;
    ModbusRequest request;
    Bytes reply;
    const char* error;
  } cases[] = {
      {"echo", ModbusWriteKind::Coil, coil, echo, nullptr},
      {"other unit", ModbusWriteKind::Coil, coil, other_unit, nullptr},
      {"register echo", ModbusWriteKind::Register, reg, bytes(reg), nullptr},
      {"exception", ModbusWriteKind::Coil, coil, {0, 9, 0, 0, 0, 3, 1, 0x85, 0x02},
       "Modbus write coil exception: code=0x02"},
      {"register exception", ModbusWriteKind::Register, reg, {0, 9, 0, 0, 0, 3, 1, 0x86, 0x04},
       "Modbus write register exception: code=0x04"},
      {"value", ModbusWriteKind::Coil, coil, wrong_value,
       "Modbus write coil response is not an echo of the request: [00, 09, 00, 00, 00, 06, 01, 05, 00, 0A, 00, 00]"},
      {"tid", ModbusWriteKind::Coil, coil, wrong_tid,
       "Modbus write coil response is not an echo of the request: [00, 08, 00, 00, 00, 06, 01, 05, 00, 0A, FF, 00]"},
      {"short", ModbusWriteKind::Register, reg, {0, 9, 0, 0},
       "Modbus write register response is not an echo of the request: [00, 09, 00, 00]"},
      {"empty", ModbusWriteKind::Register, reg, {}, "Modbus write register response is not an echo of the request: []"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = check_write_reply(c.kind, c.request, c.reply);
    if (!c.error) {
      EXPECT_TRUE(r.ok()) << r.error().message();
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
  EXPECT_EQ(modbus_tid_mismatch(5, 4), "Modbus: transaction id mismatch (sent 5, got 4)");
}

}  // namespace
}  // namespace brimvale
