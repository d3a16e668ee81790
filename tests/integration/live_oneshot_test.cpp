// One-shot S7 writes on the cached write session when the controller drops
// that session: the failed job is retried once on a fresh session and the
// caller sees only its outcome.
#include <gtest/gtest.h>

#include <atomic>

#include "serial/serial_manager.h"
#include "support/fake_peer.h"

namespace brimvale {
namespace {

using test::Bytes;
using test::PeerConnection;

TEST(OneShotS7, DroppedCachedSessionIsReopenedOnce) {
  std::atomic<int> sessions{0};
  std::atomic<int> jobs{0};
  // Every connection that sends a connection request gets an S7 session; the
  // first session answers one job and is then dropped by the controller.
  test::FakePeer plc([&](PeerConnection& c, int) {
    if (c.read(22).size() < 22) return;  // the direct-route test dial
    c.send(test::cotp_confirm());
    c.read(25);
    c.send(test::s7_setup_reply());
    const int session = ++sessions;
    for (int answered = 0; session > 1 || answered < 1; ++answered) {
      const Bytes job = c.read_tpkt();
      if (job.empty()) return;
      ++jobs;
      c.send(test::s7_write_reply(test::s7_job_ref(job)));
    }
  });
  SerialManager manager;
  manager.connection().lock()->emplace(ActiveConnection{"127.0.0.1", "s7", std::nullopt, plc.address().port()});

  ASSERT_TRUE(manager.s7_write_db(5, 0, 1).ok());
  EXPECT_EQ(sessions.load(), 1);
  auto second = manager.s7_write_db(5, 0, 2);  // the cached session is gone
  ASSERT_TRUE(second.ok()) << second.error().message();
  EXPECT_EQ(sessions.load(), 2);
  const int connections = plc.connections();
  ASSERT_TRUE(manager.s7_write_db_bool(5, 1, 0, true).ok());  // rides the new session
  EXPECT_EQ(plc.connections(), connections);
  EXPECT_EQ(jobs.load(), 3);
  EXPECT_TRUE(manager.write_session().lock()->has_value());
}

TEST(OneShotS7, BitOffsetAboveSevenIsRefusedWithoutTouchingTheSession) {
  std::atomic<int> jobs{0};
  test::FakePeer plc([&](PeerConnection& c, int) {
    if (c.read(22).size() < 22) return;  // the direct-route test dial
    c.send(test::cotp_confirm());
    c.read(25);
    c.send(test::s7_setup_reply());
    for (;;) {
      const Bytes job = c.read_tpkt();
      if (job.empty()) return;
      ++jobs;
      c.send(test::s7_write_reply(test::s7_job_ref(job)));
    }
  });
  SerialManager manager;
  manager.connection().lock()->emplace(ActiveConnection{"127.0.0.1", "s7", std::nullopt, plc.address().port()});
  ASSERT_TRUE(manager.s7_write_db_bool(5, 1, 7, true).ok());
  const int connections = plc.connections();

  auto refused = manager.s7_write_db_bool(5, 1, 8, true);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "S7 write bool DB5: bit offset 8 out of range (0-7)");
  EXPECT_EQ(plc.connections(), connections);
  EXPECT_TRUE(manager.write_session().lock()->has_value());
  ASSERT_TRUE(manager.s7_write_db_bool(5, 1, 0, false).ok());  // still on the first session
  EXPECT_EQ(plc.connections(), connections);
  EXPECT_EQ(jobs.load(), 2);
}

}  // namespace
}  // namespace brimvale
