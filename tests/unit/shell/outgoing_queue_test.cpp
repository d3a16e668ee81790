/*
 * Checks the queue of WebSocket frames waiting for a socket. Frames go in through push, gather
 * offers their bytes as iovec buffers, and consume is told how many bytes were written, which may
 * end inside a frame. No socket is involved: the helpers copy the offered bytes to a string and
 * take the frames apart again. The later tests cover what is dropped or refused when the reader
 * falls behind.
 */
#include "shell/loopback/outgoing_queue.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brimvale {
namespace {

using Kind = OutgoingFrame::Kind;
using Pushed = OutgoingQueue::Pushed;

// The bytes gather() offers, written n at a time (all when n is 0).
std::string write_out(OutgoingQueue& queue, std::size_t n = 0) {
  std::string out;
  std::vector<OutgoingFrame> finished;
  while (!queue.empty()) {
    iovec iov[8];
    const int count = queue.gather(iov, 8);
    std::string batch;
    for (int i = 0; i < count; ++i) batch.append(static_cast<const char*>(iov[i].iov_base), iov[i].iov_len);
    // Cutting the batch imitates a socket that takes only part of what it is offered. consume gets
    // the shortened size, so the next gather has to resume in the middle of a frame.
    if (n != 0 && batch.size() > n) batch.resize(n);
    out += batch;
    queue.consume(batch.size(), finished);
  }
  return out;
}

// The payloads of the unmasked text frames in bytes, in order.
std::vector<std::string> payloads(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // 0x81 marks a text frame that is complete in itself.
    EXPECT_EQ(static_cast<unsigned char>(bytes[at]), 0x81u);
    std::uint64_t length = static_cast<unsigned char>(bytes[at + 1]);
    at += 2;
    // Lengths up to 125 stand in the second byte. The value 126 announces two more length bytes
    // and 127 eight, highest byte first. For 300000 the last three are 04, 93 and E0, which the
    // shifts below join again.
    const int extra = length == 126 ? 2 : length == 127 ? 8 : 0;
    if (extra) length = 0;
    for (int i = 0; i < extra; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[at++]);
    out.push_back(bytes.substr(at, length));
    at += length;
  }
  return out;
}

OutgoingFrame text(const std::string& s, Kind kind = Kind::event) { return OutgoingFrame::text(kind, s); }

TEST(OutgoingQueue, FramesEachLengthFormWithHeadBodyAndTail) {
  // 7-bit, 16-bit and 64-bit lengths, at and beside their limits.
  for (std::size_t size : {0u, 125u, 126u, 65535u, 65536u, 300000u}) {
    SCOPED_TRACE(size);
    const std::string value(size, 'v');
    OutgoingQueue queue;
    queue.push(OutgoingFrame::text(Kind::reply, "", value, ""));
    // Head and tail add 10 bytes, so the length has to cover all three parts: a value of 125 makes
    // a payload of 135, which already needs the 16-bit form.
    queue.push(OutgoingFrame::text(Kind::reply, "{\"value\":", value, "}"));
    EXPECT_EQ(payloads(write_out(queue)), (std::vector<std::string>{value, "{\"value\":" + value + "}"}));
  }
}

TEST(OutgoingQueue, WritesInOrderAndResumesInsideAFrame) {
  for (std::size_t step : {1u, 3u, 7u, 1000u}) {
    SCOPED_TRACE(step);
    OutgoingQueue queue;
    queue.push(text("r1", Kind::reply));
    queue.push(OutgoingFrame::text(Kind::reply, "{\"id\":2,", "\"value\":[1,2,3]", "}"));
    // A control frame is handed over with its header bytes included and is written as it stands.
    // The length 2 is given because the second byte is a NUL.
    queue.push(OutgoingFrame::control(std::string("\x89\x00", 2), {}));
    queue.push(text("e1"));
    const std::string reply = "{\"id\":2,\"value\":[1,2,3]}";
    // The reply is 24 characters, so its length fits in one byte. At the end the literal is split
    // before "e1", since those characters would otherwise be read as part of the hex escape.
    const std::string expected = std::string("\x81\x02r1", 4) + "\x81" + char(reply.size()) + reply +
                                 std::string("\x89\x00", 2) + std::string("\x81\x02" "e1", 4);
    EXPECT_EQ(write_out(queue, step), expected);
  }
}

TEST(OutgoingQueue, WrittenControlFramesAreHandedBack) {
  OutgoingQueue queue;
  int done = 0;
  // The callback adds 1 for success and 100 for an error, so the final value of 1 means one
  // successful call. The queue only hands the finished frame back; calling done is left to whoever
  // consumed it.
  queue.push(OutgoingFrame::control("ping", [&](boost::system::error_code ec) { done += ec ? 100 : 1; }));
  queue.push(text("e1"));
  std::vector<OutgoingFrame> finished;
  queue.consume(3, finished);
  EXPECT_TRUE(finished.empty());  // one byte of it is still to go
  queue.consume(1, finished);
  ASSERT_EQ(finished.size(), 1u);
  finished[0].done({});
  EXPECT_EQ(done, 1);
}

TEST(OutgoingQueue, DropsTheOldestWaitingEventButNeverAReplyNorAPartlyWrittenOne) {
  OutgoingQueue queue;
  queue.push(text("started"));
  std::vector<OutgoingFrame> finished;
  // Three bytes are the two of the header and the "s", so this frame can no longer be dropped
  // without breaking the byte stream.
  queue.consume(3, finished);  // the socket has part of it
  queue.push(text("reply 1", Kind::reply));
  // Adds one event fewer than the limit. Together with the partly written "started", which still
  // counts, the queue is then exactly full of events.
  for (std::size_t i = 0; i + 1 < OutgoingQueue::max_waiting_events; ++i) {
    ASSERT_EQ(queue.push(text("event " + std::to_string(i))), Pushed::queued);
  }
  EXPECT_EQ(queue.push(text("reply 2", Kind::reply)), Pushed::queued);
  EXPECT_EQ(queue.push(text("newest")), Pushed::dropped_oldest_event);
  EXPECT_EQ(queue.dropped_events(), 1u);

  // Puts back the three bytes consumed earlier, so the first frame can be read as a whole. The
  // expected size is the full number of events plus the two replies, which do not count towards
  // the event limit.
  std::vector<std::string> written = payloads(std::string("\x81\x07s", 3) + write_out(queue));
  ASSERT_EQ(written.size(), OutgoingQueue::max_waiting_events + 2);
  EXPECT_EQ(written[0], "started");
  EXPECT_EQ(written[1], "reply 1");
  EXPECT_EQ(written[2], "event 1");  // "event 0" was the oldest waiting event
  EXPECT_EQ(written[written.size() - 2], "reply 2");
  EXPECT_EQ(written.back(), "newest");
}

TEST(OutgoingQueue, DroppingTextForAClosingPageKeepsControlFramesAndAPartlyWrittenOne) {
  OutgoingQueue queue;
  queue.push(text("started", Kind::reply));
  std::vector<OutgoingFrame> finished;
  // The header and "st" are gone, which leaves "arted" to be written even after the waiting text
  // is dropped.
  queue.consume(4, finished);
  queue.push(text("reply", Kind::reply));
  queue.push(OutgoingFrame::control("close", {}));
  queue.push(text("event"));
  queue.drop_waiting_text();
  EXPECT_EQ(write_out(queue), "artedclose");
  EXPECT_EQ(queue.push(text("x")), Pushed::queued);  // the counts still add up
}

TEST(OutgoingQueue, ReportsOverflowWhenThePageStopsReading) {
  OutgoingQueue queue;
  // The 16 bytes leave room for each frame's header. Four such frames stay within the limit with
  // at most 67 bytes to spare, so the reply of 100 bytes cannot fit. Replies are not dropped to
  // make room, and the push reports overflow instead.
  const std::string big(OutgoingQueue::max_waiting_bytes / 4 - 16, 'x');
  for (int i = 0; i < 4; ++i) EXPECT_EQ(queue.push(text(big, Kind::reply)), Pushed::queued);
  EXPECT_EQ(queue.push(text(std::string(100, 'y'), Kind::reply)), Pushed::overflow);
  // Writing drains the count.
  std::vector<OutgoingFrame> finished;
  iovec iov[4];
  queue.gather(iov, 4);
  // Reports the first two offered buffers as written, which frees enough of the byte count for a
  // small event.
  queue.consume(iov[0].iov_len + iov[1].iov_len, finished);
  EXPECT_EQ(queue.push(text("fits again")), Pushed::queued);
}

}  // namespace
}  // namespace brimvale
