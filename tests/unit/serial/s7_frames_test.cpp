/*
 * Checks the S7 frame builders and reply parsers on byte vectors held in memory, with no
 * connection involved. Builder tests compare whole frames byte for byte, so a shifted field or a
 * wrong length shows up at once. Parser tests feed frames put together by reply and read_item, or
 * raw byte lists where a frame must be short or malformed, to the check functions. Errors are
 * compared as complete strings, so rewording a message breaks a test here.
 */
#include "serial/s7_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace brimvale {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies a fixed-size array into a vector, because the builders return arrays whose size differs
// by job and an array can't be compared with a Bytes literal directly. N is deduced from the
// argument.
template <size_t N>
Bytes bytes(const std::array<uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}

// An S7 reply frame: TPKT + COTP DT + header with error class/code, then
// `params` and `data`; the TPKT length and parameter length are filled in.
Bytes reply(uint8_t rosctr, Bytes params, Bytes data, uint8_t error_class = 0, uint8_t error_code = 0,
            uint16_t pdu_ref = 2) {
  // These 19 bytes are 4 of TPKT, 3 of COTP and 12 of S7 header, so params start at offset 19 and,
  // with the two-byte params used below, data starts at 21. Multi-byte fields are big-endian.
  Bytes f{0x03, 0x00, 0x00, 0x00, 0x02, 0xF0, 0x80, 0x32, rosctr, 0x00, 0x00,
          static_cast<uint8_t>(pdu_ref >> 8), static_cast<uint8_t>(pdu_ref),
          static_cast<uint8_t>(params.size() >> 8), static_cast<uint8_t>(params.size()),
          static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size()), error_class, error_code};
  f.insert(f.end(), params.begin(), params.end());
  f.insert(f.end(), data.begin(), data.end());
  // The length can be set only after both inserts, since it covers the whole frame including the
  // TPKT header: two bytes of params and two of data give 19 + 2 + 2 = 23.
  f[2] = static_cast<uint8_t>(f.size() >> 8);
  f[3] = static_cast<uint8_t>(f.size());
  return f;
}

// A read reply item: return code, transport size, length, data bytes.
Bytes read_item(uint8_t code, uint8_t transport, uint16_t length, Bytes data) {
  // The length is written as given and not taken from data, so a case can claim more than it
  // sends. Its unit depends on the transport size.
  Bytes d{code, transport, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  d.insert(d.end(), data.begin(), data.end());
  return d;
}

// The last two fields are the requested size and the PDU size: 4 bytes within a PDU of 480 here.
const S7Job kReadDb7{S7JobKind::ReadDb, 7, kS7AreaDataBlocks, 4, 480};
// Asks for more than the PDU holds; both numbers come back in the text expected for an Ack without
// data, "size 300 may exceed PDU 240".
const S7Job kReadArea{S7JobKind::ReadArea, 1, kS7AreaFlags, 300, 240};

TEST(S7Frames, ConnectionRequestCarriesTheCandidateTsaps) {
  // The COTP length 0x11 counts the bytes after itself: 22 - 5 = 17. The C1 and C2 parameters at
  // the end carry the calling and the called TSAP.
  EXPECT_EQ(bytes(build_cotp_connect_request(kS7TsapCandidates[4])),
            (Bytes{0x03, 0x00, 0x00, 0x16, 0x11, 0xE0, 0x00, 0x00, 0x00, 0x01, 0x00, 0xC0, 0x01, 0x0A, 0xC1, 0x02,
                   0x03, 0x00, 0xC2, 0x02, 0x03, 0x00}));
  // The last byte is the low half of the called TSAP, which shows that the frame follows the
  // candidate passed in.
  EXPECT_EQ(bytes(build_cotp_connect_request(kS7TsapCandidates[2])).back(), 0x02);
  EXPECT_STREQ(kS7TsapCandidates[4].name, "S7Basic rack=0 slot=0");
}

TEST(S7Frames, SetupRequestIsTheFixed25Bytes) {
  // The last two bytes, 0x01E0, propose a PDU size of 480.
  EXPECT_EQ(bytes(kS7SetupRequest), (Bytes{0x03, 0x00, 0x00, 0x19, 0x02, 0xF0, 0x80, 0x32, 0x01, 0x00, 0x00, 0x04, 0x00,
                                           0x00, 0x08, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0xE0}));
}

TEST(S7Frames, ReadVarJobAddressesBytesAsBits) {
  // Two fields happen to hold 0x50: the count of 80 bytes, and the bit address at the end, byte 10
  // * 8 = 80.
  EXPECT_EQ(bytes(build_read_var_request(0x1234, 0x84, 300, 10, 80)),
            (Bytes{0x03, 0x00, 0x00, 0x1F, 0x02, 0xF0, 0x80, 0x32, 0x01, 0x00, 0x00, 0x12, 0x34, 0x00, 0x0E, 0x00,
                   0x00, 0x04, 0x01, 0x12, 0x0A, 0x10, 0x02, 0x00, 0x50, 0x01, 0x2C, 0x84, 0x00, 0x00, 0x50}));
  // The largest byte offset needs the full 24-bit address.
  auto f = build_read_var_request(1, 0x81, 0, 65535, 1);
  // 65535 * 8 = 524280 = 0x07FFF8. Cut to 16 bits it would be 0xFFF8 and address byte 8191
  // instead.
  EXPECT_EQ((Bytes{f[28], f[29], f[30]}), (Bytes{0x07, 0xFF, 0xF8}));
}

TEST(S7Frames, WriteJobsCarryTheirValue) {
  // Byte 4 becomes bit address 0x20, the data length is given in bits (0x10 = 16), and -2 goes out
  // as big-endian two's complement, FF FE.
  EXPECT_EQ(bytes(build_write_int_request(2, 1, 4, -2)),
            (Bytes{0x03, 0x00, 0x00, 0x25, 0x02, 0xF0, 0x80, 0x32, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x0E, 0x00, 0x06,
                   0x05, 0x01, 0x12, 0x0A, 0x10, 0x04, 0x00, 0x01, 0x00, 0x01, 0x84, 0x00, 0x00, 0x20, 0x00, 0x04, 0x00,
                   0x10, 0xFF, 0xFE}));
  // The address includes the bit number: 10 * 8 + 3 = 83 = 0x53. The data item has a length of one
  // bit but still takes a whole byte.
  EXPECT_EQ(bytes(build_write_bool_request(3, 5, 10, 3, true)),
            (Bytes{0x03, 0x00, 0x00, 0x24, 0x02, 0xF0, 0x80, 0x32, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x0E, 0x00, 0x05,
                   0x05, 0x01, 0x12, 0x0A, 0x10, 0x01, 0x00, 0x01, 0x00, 0x05, 0x84, 0x00, 0x00, 0x53, 0x00, 0x03, 0x00,
                   0x01, 0x01}));
  EXPECT_EQ(bytes(build_write_bool_request(3, 5, 10, 3, false)).back(), 0x00);
  // 1.5f is 0x3FC00000 in IEEE 754, sent high byte first, with a length of 0x20 = 32 bits.
  EXPECT_EQ(bytes(build_write_real_request(4, 2, 8, 1.5f)),
            (Bytes{0x03, 0x00, 0x00, 0x27, 0x02, 0xF0, 0x80, 0x32, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x0E, 0x00, 0x08,
                   0x05, 0x01, 0x12, 0x0A, 0x10, 0x08, 0x00, 0x01, 0x00, 0x02, 0x84, 0x00, 0x00, 0x40, 0x00, 0x04, 0x00,
                   0x20, 0x3F, 0xC0, 0x00, 0x00}));
}

// The TPKT length includes its own four header bytes, so 4 is the smallest valid value; 4096 is
// the largest accepted. The version case has a plausible length of 22, so only the version can
// make it fail.
TEST(S7Frames, TpktHeaderLimits) {
  struct Case {
    std::array<uint8_t, 4> header;
    const char* error;  // nullptr: valid
    size_t length;
  } cases[] = {
      {{0x03, 0x00, 0x00, 0x04}, nullptr, 4},
      {{0x03, 0x00, 0x10, 0x00}, nullptr, 4096},
      {{0x03, 0x00, 0x00, 0x03}, "ctx: invalid TPKT length 3", 0},
      {{0x03, 0x00, 0x10, 0x01}, "ctx: invalid TPKT length 4097", 0},
      {{0x02, 0x00, 0x00, 0x16}, "ctx: invalid TPKT version 0x02", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    auto r = tpkt_frame_length(c.header, "ctx");
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message(), c.error);
    } else {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(*r, c.length);
    }
  }
}

TEST(S7Frames, ConnectionConfirmChecks) {
  // The type byte is already 0xD0, a valid confirm, so this pins that the size is checked before
  // the type. Seven bytes, as in the next check, are enough.
  EXPECT_EQ(check_cotp_confirm(Bytes{0x03, 0x00, 0x00, 0x06, 0x02, 0xD0}, "PG rack=0 slot=0").error().message(),
            "Response too short from PG rack=0 slot=0: 6 bytes ([03, 00, 00, 06, 02, D0])");
  EXPECT_TRUE(check_cotp_confirm(Bytes{0x03, 0x00, 0x00, 0x07, 0x02, 0xD0, 0x00}, "x").ok());
  Bytes rejected{0x03, 0x00, 0x00, 0x19, 0x14, 0x80};
  // Made longer than the dump in the message: the text reports all 25 bytes but lists only the
  // leading ones.
  rejected.resize(25, 0xAA);
  EXPECT_EQ(check_cotp_confirm(rejected, "OP rack=0 slot=0").error().message(),
            "COTP rejected by OP rack=0 slot=0 (PDU type 0x80, 25 bytes: [03, 00, 00, 19, 14, 80, AA, AA, AA, AA, AA, "
            "AA, AA, AA, AA, AA, AA, AA, AA, AA, AA, AA])");
}

TEST(S7Frames, SetupReplyChecksAndPduSize) {
  // Builds a zeroed frame of the given size and writes only the fields that fit, so short frames
  // can be made without writing past the end.
  auto setup = [](size_t size, uint8_t protocol, uint8_t rosctr, uint16_t pdu) {
    Bytes f(size, 0);
    if (size > 7) f[7] = protocol;
    if (size > 8) f[8] = rosctr;
    // The PDU size sits in bytes 25 and 26, so 27 bytes is the shortest frame that carries one.
    if (size >= 27) {
      f[25] = static_cast<uint8_t>(pdu >> 8);
      f[26] = static_cast<uint8_t>(pdu);
    }
    return f;
  };
  struct Case {
    Bytes frame;
    const char* error;
    // The size to work with: 240 when the frame carries none or grants less than 19, so 18 gives
    // 240 while 19 is kept.
    uint16_t pdu_size;
    // The value as the frame states it, even where it is too small to use (0 or 18); empty when
    // the frame ends before the field.
    std::optional<uint16_t> granted;
  } cases[] = {
      {setup(11, 0x32, 3, 0), "S7 setup response too short: 11 bytes", 0, {}},
      {setup(27, 0x31, 3, 480), "S7 setup: invalid protocol ID 0x31", 0, {}},
      {setup(27, 0x32, 2, 480), "S7 setup: expected Ack_Data (0x03), got 0x02", 0, {}},
      {setup(12, 0x32, 3, 0), nullptr, 240, {}},
      {setup(26, 0x32, 3, 0), nullptr, 240, {}},
      {setup(27, 0x32, 3, 480), nullptr, 480, 480},
      {setup(27, 0x32, 3, 960), nullptr, 960, 960},
      {setup(27, 0x32, 3, 0), nullptr, 240, 0},
      {setup(27, 0x32, 3, 18), nullptr, 240, 18},
      {setup(27, 0x32, 3, 19), nullptr, 19, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame.size());
    auto r = check_setup_reply(c.frame);
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->pdu_size, c.pdu_size);
    EXPECT_EQ(r->granted, c.granted);
  }
}

// Checks run in the order size, ROSCTR, error class, data offset, return code, and each frame is
// valid up to the check it targets. An item needs its four-byte header: 19 + 2 + 4 = 25, which a
// 23-byte frame misses. DB and area jobs word the same failure differently.
TEST(S7Frames, ReadReplyChecksInOrder) {
  const Bytes params{0x04, 0x01};
  struct Case {
    const char* name;
    S7Job job;
    Bytes frame;
    const char* error;
  } cases[] = {
      {"short db", kReadDb7, Bytes(18, 0), "S7 read DB7 response too short: 18 bytes"},
      {"short area", kReadArea, Bytes(18, 0), "S7 read area response too short: 18 bytes"},
      {"ack db", kReadDb7, reply(2, {}, {}), "S7 read: expected Ack_Data, got ROSCTR 0x02"},
      {"ack area", kReadArea, reply(2, {}, {}), "S7 read area: PLC Ack without data (size 300 may exceed PDU 240)"},
      {"job area", kReadArea, reply(1, {}, {}), "S7 read area: expected Ack_Data, got 0x01"},
      {"class db", kReadDb7, reply(3, params, {}, 0x85, 0x00), "S7 read DB7 error: class=0x85 code=0x00"},
      {"class area", kReadArea, reply(3, params, {}, 0x81, 0x04), "S7 read area error: class=0x81 code=0x04"},
      {"offset db", kReadDb7, reply(3, params, {0xFF, 0x04}), "S7 read DB7: data area offset 25 exceeds response 23"},
      {"offset area", kReadArea, reply(3, params, {0xFF, 0x04}), "S7 read area: data area truncated"},
      {"code db", kReadDb7, reply(3, params, read_item(0x0A, 0, 0, {})), "S7 read DB7: return 0x0A (Object does not exist)"},
      {"code 0", kReadDb7, reply(3, params, read_item(0x00, 0, 0, {})), "S7 read DB7: return 0x00 (Unknown)"},
      {"code area", kReadArea, reply(3, params, read_item(0x05, 0, 0, {})), "S7 read area: return code 0x05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = check_read_reply(c.job, c.frame);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.error);
  }
}

// Transport size 0x04 gives the length in bits and 0x09 in bytes. Bits are divided by 8 and
// rounded down, so 15 yields one byte. A claim of 80 bits with two bytes present returns just
// those two.
TEST(S7Frames, ReadReplyData) {
  const Bytes params{0x04, 0x01};
  struct Case {
    const char* name;
    Bytes item;
    Bytes data;
  } cases[] = {
      {"length in bits", read_item(0xFF, 0x04, 32, {1, 2, 3, 4}), {1, 2, 3, 4}},
      {"bits rounded down", read_item(0xFF, 0x04, 15, {1, 2}), {1}},
      {"length in bytes", read_item(0xFF, 0x09, 3, {1, 2, 3}), {1, 2, 3}},
      {"claims more than sent", read_item(0xFF, 0x04, 80, {9, 8}), {9, 8}},
      {"empty", read_item(0xFF, 0x04, 0, {}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = check_read_reply(kReadDb7, reply(3, params, c.item));
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(*r, c.data);
  }
}

TEST(S7Frames, WriteReplyChecks) {
  // With two bytes of params the write return code is the single byte at offset 21; empty data
  // gives the "no return code" cases.
  const Bytes params{0x05, 0x01};
  // Only the kind and the DB number are set, as the expected write texts use nothing else.
  const S7Job int_job{S7JobKind::WriteInt, 3};
  const S7Job bool_job{S7JobKind::WriteBool, 3};
  const S7Job real_job{S7JobKind::WriteReal, 3};
  struct Case {
    const char* name;
    S7Job job;
    Bytes frame;
    const char* error;  // nullptr: success
  } cases[] = {
      {"ok", int_job, reply(3, params, {0xFF}), nullptr},
      {"short int", int_job, Bytes(10, 0), "S7 write DB3 response too short: 10 bytes"},
      {"short bool", bool_job, Bytes(10, 0), "S7 write bool response too short: 10 bytes"},
      {"short real", real_job, Bytes(10, 0), "S7 write DB3 REAL response too short: 10 bytes"},
      {"rosctr int", int_job, reply(2, params, {0xFF}), "S7 write: expected Ack_Data, got 0x02"},
      {"rosctr bool", bool_job, reply(7, params, {0xFF}), "S7 write bool: expected Ack_Data, got 0x07"},
      {"rosctr real", real_job, reply(2, params, {0xFF}), "S7 write REAL: expected Ack_Data, got 0x02"},
      {"class bool", bool_job, reply(3, params, {0xFF}, 0x85, 1), "S7 write bool DB3 error: class=0x85 code=0x01"},
      {"class real", real_job, reply(3, params, {0xFF}, 0x85, 1), "S7 write DB3 REAL error: class=0x85 code=0x01"},
      {"no code int", int_job, reply(3, params, {}), "S7 write DB3 response has no return code"},
      {"no code bool", bool_job, reply(3, params, {}), "S7 write bool DB3 response has no return code"},
      {"no code real", real_job, reply(3, params, {}), "S7 write DB3 REAL response has no return code"},
      {"code int", int_job, reply(3, params, {0x05}), "S7 write DB3 return code: 0x05"},
      {"code bool", bool_job, reply(3, params, {0x0A}), "S7 write bool DB3 return code: 0x0A"},
      {"code real", real_job, reply(3, params, {0x07}), "S7 write DB3 REAL return code: 0x07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = check_write_reply(c.job, c.frame);
    if (!c.error) {
      EXPECT_TRUE(r.ok()) << r.error().message();
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

// Read jobs say "write failed" when sending fails, while write jobs, whose context already has the
// word, say just "failed". The area number appears in the send error but not in the context.
TEST(S7Frames, JobTexts) {
  struct Case {
    S7Job job;
    const char* context;
    const char* send_failed;
  } cases[] = {
      {{S7JobKind::ReadDb, 7}, "S7 read DB7", "S7 read DB7 write failed: boom"},
      {{S7JobKind::ReadArea, 7, 0x83}, "S7 read area", "S7 read area 0x83 write failed: boom"},
      {{S7JobKind::WriteInt, 7}, "S7 write DB7", "S7 write DB7 failed: boom"},
      {{S7JobKind::WriteBool, 7}, "S7 write bool DB7", "S7 write bool DB7 failed: boom"},
      {{S7JobKind::WriteReal, 7}, "S7 write DB7 REAL", "S7 write DB7 REAL failed: boom"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s7_job_context(c.job), c.context);
    EXPECT_EQ(s7_job_send_failed(c.job, "boom"), c.send_failed);
  }
  EXPECT_EQ(s7_pdu_ref_mismatch({S7JobKind::ReadDb, 2}, 5, 4), "S7 read DB2: PDU reference mismatch (sent 5, got 4)");
}

TEST(S7Frames, ReturnCodeTexts) {
  EXPECT_STREQ(s7_return_code_text(0x01), "Hardware error");
  EXPECT_STREQ(s7_return_code_text(0x03), "Accessing the object not allowed");
  EXPECT_STREQ(s7_return_code_text(0x05), "Invalid address");
  EXPECT_STREQ(s7_return_code_text(0x06), "Data type not supported");
  EXPECT_STREQ(s7_return_code_text(0x0A), "Object does not exist");
  // 0xFF is the success code of an item, so it has no error text of its own and falls to the
  // default.
  EXPECT_STREQ(s7_return_code_text(0xFF), "Unknown");
}

}  // namespace
}  // namespace brimvale
