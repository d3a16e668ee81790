// Seeded random replies through the S7 reply checks: whatever arrives, each
// check ends with data inside the frame or a clear error, never a crash.

#include <gtest/gtest.h>

#include <random>

#include "serial/s7_frames.h"

namespace brimvale {
namespace {

using Bytes = std::vector<uint8_t>;

// A well-formed read reply to mutate.
Bytes valid_read_reply(std::mt19937& rng) {
  // The payload is 0 to 39 bytes long, so an empty read is among the starting frames.
  const size_t n = rng() % 40;
  // The item length counts bits in two bytes: 39 bytes are 312 bits, sent as 0x01 0x38.
  Bytes f{0x03, 0x00, 0x00, 0x00, 0x02, 0xF0, 0x80, 0x32, 0x03, 0x00, 0x00, 0x00, 0x02,
          0x00, 0x02, 0x00, static_cast<uint8_t>(4 + n), 0x00, 0x00, 0x04, 0x01, 0xFF, 0x04,
          static_cast<uint8_t>((n * 8) >> 8), static_cast<uint8_t>(n * 8)};
  for (size_t i = 0; i < n; ++i) f.push_back(static_cast<uint8_t>(rng()));
  // The frame length is known only after the payload is in. It is 25 + n, at most 64, so one byte
  // holds it and f[2] stays 0.
  f[3] = static_cast<uint8_t>(f.size());
  return f;
}

// Takes the frame by value and breaks it in one of four ways. Some draws change nothing, such as a
// truncation to the full size or zero junk bytes, and those frames stay valid.
Bytes mutate(Bytes f, std::mt19937& rng) {
  switch (rng() % 4) {
    case 0:  // flip a few bytes
      for (int i = rng() % 4 + 1; i > 0 && !f.empty(); --i) f[rng() % f.size()] = static_cast<uint8_t>(rng());
      break;
    // The + 1 lets the draw reach the full size; a draw of 0 gives an empty frame.
    case 1: f.resize(rng() % (f.size() + 1)); break;  // truncate
    case 2:                                          // append junk
      for (int i = rng() % 8; i > 0; --i) f.push_back(static_cast<uint8_t>(rng()));
      break;
    default: {  // noise of any length
      f.assign(rng() % 64, 0);
      for (auto& b : f) b = static_cast<uint8_t>(rng());
    }
  }
  return f;
}

TEST(S7ReplyFuzz, ChecksNeverFailUnclearly) {
  // The fixed seed gives the same frames on each run, so a failure can be repeated.
  std::mt19937 rng(20241217);
  const S7Job jobs[] = {{S7JobKind::ReadDb, 1, kS7AreaDataBlocks, 10, 480},
                        {S7JobKind::ReadArea, 1, kS7AreaFlags, 10, 240},
                        {S7JobKind::WriteInt, 1},
                        {S7JobKind::WriteBool, 1},
                        {S7JobKind::WriteReal, 1}};
  int successes = 0;
  for (int i = 0; i < 20000; ++i) {
    const Bytes frame = mutate(valid_read_reply(rng), rng);
    // The jobs take turns, so two frames in five go to the read check.
    const S7Job& job = jobs[i % 5];
    if (job.kind == S7JobKind::ReadDb || job.kind == S7JobKind::ReadArea) {
      auto r = check_read_reply(job, frame);
      if (r.ok()) {
        ++successes;
        // Bounds the returned data by the frame it came from: a length field that overstates the
        // payload must not yield more bytes than arrived.
        ASSERT_LE(r->size() + 23, frame.size());
      } else {
        ASSERT_EQ(r.error().message().rfind("S7 read", 0), 0u) << r.error().message();
      }
    } else {
      auto r = check_write_reply(job, frame);
      if (!r.ok()) ASSERT_EQ(r.error().message().rfind("S7 write", 0), 0u) << r.error().message();
    }
    auto setup = check_setup_reply(frame);
    if (setup.ok()) ASSERT_GE(setup->pdu_size, kS7MinUsablePduSize);
    auto confirm = check_cotp_confirm(frame, "PG rack=0 slot=0");
    if (!confirm.ok()) ASSERT_FALSE(confirm.error().message().empty());
    // The span views exactly four bytes, so a shorter frame must not reach it.
    if (frame.size() >= 4) {
      auto length = tpkt_frame_length(std::span<const uint8_t, 4>(frame.data(), 4), "ctx");
      if (length.ok()) ASSERT_TRUE(*length >= kTpktMinLength && *length <= kTpktMaxLength);
    }
  }
  // The size check above runs only for accepted reads; without this floor the test could pass with
  // no read accepted.
  EXPECT_GT(successes, 100);  // the mutations keep some frames valid
}

}  // namespace
}  // namespace brimvale
