// Seeded random replies through the Modbus reply checks: each ends with a
// data length that matches the request or a clear error, never a crash.

#include <gtest/gtest.h>

#include <random>

#include "serial/modbus_frames.h"

namespace brimvale {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ModbusReplyFuzz, ChecksNeverFailUnclearly) {
  // The fixed seed replays the same sequence on every run, so a failing iteration can be
  // reproduced.
  std::mt19937 rng(1217);
  int read_successes = 0;
  int write_successes = 0;
  for (int i = 0; i < 20000; ++i) {
    const auto count = static_cast<uint16_t>(rng() % 130);
    const auto function = static_cast<uint8_t>(rng() % 2 ? 3 : 4);
    const ModbusRequest read = build_read_registers_request(static_cast<uint16_t>(i), 1, function, 0, count);
    // Starts as a matching head. From 128 registers on the byte wraps, for example 129 * 2 = 258
    // becomes 2, and such a reply must be refused.
    std::array<uint8_t, 9> head{read[0], read[1], 0, 0, 0, 0, 1, function, static_cast<uint8_t>(count * 2)};
    // Overwrites up to two bytes, possibly with the value they already had.
    for (int flips = rng() % 3; flips > 0; --flips) head[rng() % 9] = static_cast<uint8_t>(rng());
    auto length = check_read_reply_head(read, head);
    if (length.ok()) {
      ++read_successes;
      ASSERT_EQ(*length, size_t{count} * 2);
      ASSERT_GT(*length, 0u);
    } else {
      ASSERT_EQ(length.error().message().rfind("Modbus", 0), 0u);
    }

    const bool coil = rng() % 2;
    const ModbusRequest write = coil ? build_write_single_coil_request(7, 1, 10, rng() % 2)
                                     : build_write_single_register_request(7, 1, 10, static_cast<uint16_t>(rng()));
    Bytes reply(write.begin(), write.end());
    if (rng() % 2) reply[rng() % reply.size()] = static_cast<uint8_t>(rng());
    // About one reply in three is cut to 0 to 12 bytes; none grows longer.
    reply.resize(rng() % 3 ? reply.size() : rng() % 13);
    auto checked = check_write_reply(coil ? ModbusWriteKind::Coil : ModbusWriteKind::Register, write, reply);
    if (checked.ok()) {
      ++write_successes;
      ASSERT_EQ(reply.size(), 12u);
      // Starts at the function code, since the unit id at byte 6 may differ in an accepted reply.
      ASSERT_TRUE(std::equal(write.begin() + 7, write.end(), reply.begin() + 7));
    } else {
      ASSERT_EQ(checked.error().message().rfind("Modbus write ", 0), 0u);
    }
  }
  // These floors keep the test from passing when every reply is rejected and the success checks
  // above do not run.
  EXPECT_GT(read_successes, 100);
  EXPECT_GT(write_successes, 100);
}

}  // namespace
}  // namespace brimvale
