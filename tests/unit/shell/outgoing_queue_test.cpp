#include "shell/loopback/outgoing_queue.h"

#include <vector>

#include <gtest/gtest.h>

namespace brimvale {
namespace {

using Kind = OutgoingQueue::Kind;
using Pushed = OutgoingQueue::Pushed;

std::vector<std::string> drain(OutgoingQueue& queue) {
  std::vector<std::string> written;
  while (const std::string* next = queue.start_write()) {
    written.push_back(*next);
    queue.finish_write();
  }
  return written;
}

TEST(OutgoingQueue, WritesOneAtATimeInOrder) {
  OutgoingQueue queue;
  queue.push("r1", Kind::reply);
  queue.push("e1", Kind::event);
  const std::string* first = queue.start_write();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first, "r1");
  EXPECT_EQ(queue.start_write(), nullptr);  // one write in flight
  queue.push("r2", Kind::reply);
  EXPECT_EQ(*first, "r1");  // the in-flight text stays put while others arrive
  queue.finish_write();
  EXPECT_EQ(drain(queue), (std::vector<std::string>{"e1", "r2"}));
  EXPECT_EQ(queue.start_write(), nullptr);
}

TEST(OutgoingQueue, DropsTheOldestWaitingEventButNeverAReply) {
  OutgoingQueue queue;
  queue.push("in flight", Kind::event);
  ASSERT_NE(queue.start_write(), nullptr);
  queue.push("reply 1", Kind::reply);
  for (std::size_t i = 0; i < OutgoingQueue::max_waiting_events; ++i) {
    ASSERT_EQ(queue.push("event " + std::to_string(i), Kind::event), Pushed::queued);
  }
  EXPECT_EQ(queue.push("reply 2", Kind::reply), Pushed::queued);
  EXPECT_EQ(queue.push("newest", Kind::event), Pushed::dropped_oldest_event);
  EXPECT_EQ(queue.dropped_events(), 1u);

  queue.finish_write();
  std::vector<std::string> written = drain(queue);
  ASSERT_EQ(written.size(), OutgoingQueue::max_waiting_events + 2);
  EXPECT_EQ(written.front(), "reply 1");
  EXPECT_EQ(written[1], "event 1");  // "event 0" was the oldest waiting event
  EXPECT_EQ(written[written.size() - 2], "reply 2");
  EXPECT_EQ(written.back(), "newest");
}

TEST(OutgoingQueue, ReportsOverflowWhenThePageStopsReading) {
  OutgoingQueue queue;
  const std::string big(OutgoingQueue::max_waiting_bytes / 4, 'x');
  for (int i = 0; i < 4; ++i) EXPECT_EQ(queue.push(big, Kind::reply), Pushed::queued);
  EXPECT_EQ(queue.push("one more", Kind::reply), Pushed::overflow);
  // Writing drains the count: the in-flight message no longer waits.
  ASSERT_NE(queue.start_write(), nullptr);
  EXPECT_EQ(queue.push("fits again", Kind::event), Pushed::queued);
}

}  // namespace
}  // namespace brimvale
