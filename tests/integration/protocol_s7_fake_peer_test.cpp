// The S7 client against a scripted peer: the connect's candidate loop and
// setup, and every reply fault a real controller does not show on demand.

#include <gtest/gtest.h>

#include "serial/s7_client.h"
#include "support/fake_peer.h"

namespace brimvale {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::FakePeer;
using test::PeerConnection;

// Drives the client through its connect and its jobs while a scripted peer plays the controller. A
// connect tries TSAP candidates, each on a new connection, until one is confirmed, and then
// negotiates the PDU size; after that each read or write is one job frame with its own reference.
// The tests follow two counters, connections() for reconnects and pdu_ref() for jobs sent. They
// separate faults that close the connection from failures that leave it usable. The client logs to
// stderr, which many tests capture to check it or to keep the output quiet.
Result<S7Client> connect_to(const FakePeer& peer, std::chrono::milliseconds io_timeout = 2000ms) {
  return S7Client::connect(peer.address(), 1000ms, io_timeout);
}

// A peer that accepts the connect and then answers each job with `reply`
// (given the job frame), until the client closes.
FakePeer answering(std::function<void(PeerConnection&, const Bytes& job)> reply) {
  return FakePeer([reply](PeerConnection& c, int) {
    // The connect must be played through first, since the client sends no job before the setup is
    // done.
    test::accept_s7_connect(c);
    for (;;) {
      Bytes job = c.read_tpkt();
      // An empty frame means that the client has closed; returning ends the handler, and a
      // reconnect runs it again from the top.
      if (job.empty()) return;
      reply(c, job);
    }
  });
}

TEST(S7ClientFakePeer, FindsTheFifthCandidateAfterFourFailures) {
  FakePeer peer([](PeerConnection& c, int index) {
    Bytes request = c.read(22);
    // The index counts connections, and so candidates: 0 to 2 are PG with slots 0 to 2, 3 is OP,
    // and 4 is the first S7Basic one.
    switch (index) {
      case 0: c.send({0x03, 0x00, 0x00, 0x07, 0x02, 0x80, 0x00}); break;     // disconnect request
      case 1: c.send({0x03, 0x00, 0x00, 0x06, 0x02, 0xD0}); break;           // too short
      case 2: break;                                                         // closes without a word
      case 3: {  // a confirm cut short
        Bytes confirm = test::cotp_confirm();
        // A confirm has 22 bytes. Of these 10 arrive: the 4-byte TPKT header and 6 of the 18 that
        // follow, hence "read 6/18" in the log.
        confirm.resize(10);
        c.send_split(confirm, {3});
        break;
      }
      default:
        EXPECT_EQ(request[16], 0x03);  // S7Basic calling TSAP
        EXPECT_EQ(request[21], 0x00);  // slot 0
        // Cuts inside the TPKT header and again inside the COTP part, so the client has to gather
        // the confirm from three pieces.
        c.send_split(test::cotp_confirm(), {2, 9});
        c.read(25);
        c.send(test::s7_setup_reply(480));
        // Returning would close the connection, and the client is meant to end up with this one
        // open.
        c.wait_for_close();
    }
  });
  testing::internal::CaptureStderr();
  auto client = connect_to(peer);
  // The capture ends before the first check, so that a failing check can print to the real stderr.
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(client.ok()) << client.error().message();
  EXPECT_EQ(peer.connections(), 5);
  EXPECT_EQ(client->pdu_size(), 480);
  // The setup used reference 1, so the first job after a connect gets 2.
  EXPECT_EQ(client->pdu_ref(), 1);
  const std::string target = peer.address().to_string();
  for (const char* line : {
           "[s7] trying TSAP PG rack=0 slot=0 (src=[0x01,0x00] dst=[0x01,0x00]) \xE2\x86\x92 ",
           "[s7]   COTP rejected by PG rack=0 slot=0 (PDU type 0x80, 7 bytes: [03, 00, 00, 07, 02, 80, 00])\n",
           "[s7]   Response too short from PG rack=0 slot=1: 6 bytes ([03, 00, 00, 06, 02, D0])\n",
           "[s7]   Response too short from PG rack=0 slot=2: 0 bytes ([])\n",
           "[s7] trying TSAP S7Basic rack=0 slot=0 (src=[0x03,0x00] dst=[0x03,0x00]) \xE2\x86\x92 ",
           "[s7]   TCP connected OK\n",
           "[s7]   \xE2\x9C\x93 COTP accepted by S7Basic rack=0 slot=0 (22 bytes)\n",
           "[s7] negotiated PDU size: 480 bytes (at ",
       }) {
    // Looks for each line on its own, so the order of the log lines is not tested.
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n--- in ---\n" << log;
  }
  EXPECT_NE(log.find("Read failed for OP rack=0 slot=0: connection closed (read 6/18)"), std::string::npos) << log;
}

TEST(S7ClientFakePeer, AllCandidatesRejected) {
  FakePeer peer([](PeerConnection& c, int) {
    c.read(22);
    c.send({0x03, 0x00, 0x00, 0x07, 0x02, 0x80, 0x00});
  });
  testing::internal::CaptureStderr();
  auto client = connect_to(peer);
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(client.ok());
  EXPECT_EQ(client.error().message(),
            "S7 COTP: all TSAP combinations failed. Last error: COTP rejected by S7Basic rack=0 slot=2 (PDU type "
            "0x80, 7 bytes: [03, 00, 00, 07, 02, 80, 00])");
  // Seven candidates, each on a connection of its own: three PG slots, one OP and three S7Basic
  // slots. The error text keeps the failure of the last one.
  EXPECT_EQ(peer.connections(), 7);
}

TEST(S7ClientFakePeer, NoListenerGivesTheTcpText) {
  // Takes the address out of the block, so that it outlives the peer. With the peer gone nobody
  // listens there and the connect is refused at once.
  SocketAddress address;
  {
    FakePeer gone([](PeerConnection&, int) {});
    address = gone.address();
  }
  testing::internal::CaptureStderr();
  auto client = S7Client::connect(address, 500ms, 500ms);
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(client.ok());
  EXPECT_EQ(client.error().message(),
            "S7 COTP: all TSAP combinations failed. Last error: TCP connect failed: Connection refused (os error 111)");
}

TEST(S7ClientFakePeer, SetupFailureAfterAConfirmEndsTheConnect) {
  FakePeer peer([](PeerConnection& c, int) {
    c.read(22);
    c.send(test::cotp_confirm());
    c.read(25);
    Bytes reply = test::s7_setup_reply();
    // Byte 8 is the S7 message type, behind 4 bytes of TPKT, 3 of COTP and the protocol byte 0x32.
    // Changing 0x03 to 0x02 turns the Ack_Data into another kind of reply.
    reply[8] = 0x02;
    c.send(reply);
  });
  testing::internal::CaptureStderr();
  auto client = connect_to(peer);
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(client.ok());
  EXPECT_EQ(client.error().message(), "S7 setup: expected Ack_Data (0x03), got 0x02");
  // A confirm settles the candidate. A setup that then fails ends the connect, and the remaining
  // TSAP pairs are not tried.
  EXPECT_EQ(peer.connections(), 1);
}

TEST(S7ClientFakePeer, PduSizeFromTheSetupReply) {
  struct Case {
    Bytes setup_reply;
    // The size the client must work with. It keeps a usable grant such as 960 and falls back to
    // 240 for one that is too small or cannot be read. The 12-byte frame is whole by its own
    // length field but ends before the size.
    uint16_t pdu_size;
    const char* log;
  } cases[] = {
      {test::s7_setup_reply(960), 960, "[s7] negotiated PDU size: 960 bytes"},
      {test::s7_setup_reply(18), 240, "[s7] granted PDU size 18 is too small, defaulting to 240"},
      {test::s7_setup_reply(0), 240, "[s7] granted PDU size 0 is too small, defaulting to 240"},
      {Bytes{0x03, 0x00, 0x00, 0x0C, 0x02, 0xF0, 0x80, 0x32, 0x03, 0x00, 0x00, 0x04}, 240,
       "[s7] could not parse PDU size, defaulting to 240"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    FakePeer peer([&](PeerConnection& conn, int) {
      conn.read(22);
      conn.send(test::cotp_confirm());
      conn.read(25);
      conn.send(c.setup_reply);
      // Holds the connection open until the client goes, as a return from the handler would close
      // it.
      conn.wait_for_close();
    });
    testing::internal::CaptureStderr();
    auto client = connect_to(peer);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(client.ok()) << client.error().message();
    EXPECT_EQ(client->pdu_size(), c.pdu_size);
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
  }
}

TEST(S7ClientFakePeer, ReadsAReplySplitAcrossSegments) {
  auto peer = answering([](PeerConnection& c, const Bytes& job) {
    EXPECT_EQ(job.size(), 31u);
    // The frame has 29 bytes, 25 of them ahead of the data. The cuts fall in the TPKT header (1),
    // between its two length bytes (3), in the S7 header (10) and one byte before the data (24).
    c.send_split(test::s7_read_reply(test::s7_job_ref(job), {1, 2, 3, 4}), {1, 3, 10, 24});
  });
  testing::internal::CaptureStderr();
  auto client = connect_to(peer);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(client.ok());
  auto bytes = client->read_db(1, 0, 4);
  ASSERT_TRUE(bytes.ok()) << bytes.error().message();
  EXPECT_EQ(*bytes, (Bytes{1, 2, 3, 4}));
  // Reference 1 went to the setup and 2 to this read.
  EXPECT_EQ(client->pdu_ref(), 2);
  auto value = client->read_db_int(1, 0);
  ASSERT_TRUE(value.ok());
  // The peer sends the same four bytes to each job, and an INT is made of the first two, high byte
  // first: 01 02 is 0x0102.
  EXPECT_EQ(*value, 0x0102);
}

TEST(S7ClientFakePeer, SkipsUpToTwoNonDataFrames) {
  auto peer = answering([](PeerConnection& c, const Bytes& job) {
    // This frame ends where the PDU type would be, so the client logs the type as 0x00.
    c.send({0x03, 0x00, 0x00, 0x04});                                // header only
    c.send({0x03, 0x00, 0x00, 0x07, 0x02, 0xE0, 0x00});             // not DT
    // The third frame is the last one the client will look at, so two skipped frames are the most
    // it allows in front of a reply.
    c.send(test::s7_read_reply(test::s7_job_ref(job), {0xAA}));
  });
  testing::internal::CaptureStderr();
  auto client = connect_to(peer);
  ASSERT_TRUE(client.ok());
  auto bytes = client->read_db(1, 0, 1);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(bytes.ok()) << bytes.error().message();
  EXPECT_EQ(*bytes, Bytes{0xAA});
  EXPECT_NE(log.find("[s7] S7 read DB1: skipping non-DT COTP frame (PDU type 0x00, 4 bytes, attempt 1)\n"),
            std::string::npos);
  EXPECT_NE(log.find("[s7] S7 read DB1: skipping non-DT COTP frame (PDU type 0xE0, 7 bytes, attempt 2)\n"),
            std::string::npos);
}

// Faults after which the connection must be closed, so that a stray reply is
// never taken for the answer to a later job; the next job connects again.
TEST(S7ClientFakePeer, TransportFaultsCloseTheConnection) {
  struct Case {
    const char* name;
    std::function<void(PeerConnection&, const Bytes&)> reply;
    // The exact message, numbers included: the length bytes 0x10 0x01, for example, read as 4097.
    const char* error;
  } cases[] = {
      {"stale reference",
       [](PeerConnection& c, const Bytes& job) {
         // The read has reference 2, so this reply carries 1, the reference of the setup. The
         // client cannot match it to a job that timed out, so it is a fault and not a late reply.
         c.send(test::s7_read_reply(static_cast<uint16_t>(test::s7_job_ref(job) - 1), {7}));
       },
       "S7 read DB1: PDU reference mismatch (sent 2, got 1)"},
      {"three non-DT frames",
       [](PeerConnection& c, const Bytes&) {
         // Uses up all three attempts without one data frame, one more than the skipping allows.
         for (int i = 0; i < 3; ++i) c.send({0x03, 0x00, 0x00, 0x07, 0x02, 0xE0, 0x00});
       },
       "S7 read DB1: no S7 DT response after 3 attempts"},
      {"bad version", [](PeerConnection& c, const Bytes&) { c.send({0x02, 0x00, 0x00, 0x07}); },
       "S7 read DB1: invalid TPKT version 0x02"},
      {"bad length", [](PeerConnection& c, const Bytes&) { c.send({0x03, 0x00, 0x10, 0x01}); },
       "S7 read DB1: invalid TPKT length 4097"},
      {"closed mid-frame",
       [](PeerConnection& c, const Bytes& job) {
         Bytes reply = test::s7_read_reply(test::s7_job_ref(job), {1, 2, 3});
         // The whole frame has 25 + 3 = 28 bytes. After the 4-byte TPKT header 24 are due and 8
         // arrive, hence "read 8/24".
         reply.resize(12);
         c.send(reply);
         c.close();
       },
       "S7 read DB1: connection closed (read 8/24)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto peer = answering(c.reply);
    testing::internal::CaptureStderr();
    auto client = connect_to(peer, 150ms);
    ASSERT_TRUE(client.ok());
    auto bytes = client->read_db(1, 0, 1);
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().message(), c.error);
    EXPECT_FALSE(client->is_open());
    testing::internal::CaptureStderr();
    (void)client->read_db(1, 0, 1);  // the peer fails it the same way
    testing::internal::GetCapturedStderr();
    // One connection for the failed job and one for the job after it. The reconnect needs a single
    // attempt because it starts with the pair that was accepted.
    EXPECT_EQ(peer.connections(), 2);
  }
}

// A job the controller leaves unanswered costs that job alone: the connection
// stays open, and a late reply to it is skipped by the next job.
TEST(S7ClientFakePeer, LateReplyIsSkippedAndTheConnectionKept) {
  struct Case {
    const char* name;
    bool late;         // the reply to the lost job comes before the next one's
    bool one_segment;  // both replies in one send
  } cases[] = {{"never answered", false, false}, {"late", true, false}, {"late, same segment", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int n = 0;
    uint16_t lost_ref = 0;
    auto peer = answering([&](PeerConnection& conn, const Bytes& job) {
      if (n++ == 0) {
        // Remembers the reference of the unanswered job, so that the late reply can be built with
        // it.
        lost_ref = test::s7_job_ref(job);
        return;
      }
      Bytes reply = test::s7_read_reply(test::s7_job_ref(job), {0x2A});
      if (c.late) {
        // Three bytes, as the lost read asked for, while the next job asks for one. Mixing up the
        // replies would show in both length and value.
        Bytes late = test::s7_read_reply(lost_ref, {0x07, 0x07, 0x07});
        if (c.one_segment) {
          late.insert(late.end(), reply.begin(), reply.end());
          // The current reply now sits behind the late one in the same buffer. Emptying it keeps
          // the last send from delivering it twice.
          reply.clear();
        }
        conn.send(late);
      }
      conn.send(reply);
    });
    testing::internal::CaptureStderr();
    auto client = connect_to(peer, 150ms);
    ASSERT_TRUE(client.ok());
    auto lost = client->read_db(1, 0, 3);
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(lost.error().message(), "S7 read DB1: read failed: Resource temporarily unavailable (os error 11)");
    // No byte of a reply had arrived when the time ran out, so the stream is still at a frame
    // boundary and can be kept.
    EXPECT_TRUE(client->is_open());
    auto bytes = client->read_db(1, 0, 1);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(bytes.ok()) << bytes.error().message();
    EXPECT_EQ(*bytes, Bytes{0x2A});
    // Still the first connection, so the late reply was skipped on the stream and not lost through
    // a reconnect.
    EXPECT_EQ(peer.connections(), 1);
  }
}

// After a fault closed it, the client connects again with the TSAP pair the
// controller accepted, keeps its read time-out and carries on.
TEST(S7ClientFakePeer, NextJobAfterAFaultReconnectsWithTheAcceptedPair) {
  std::vector<Bytes> requests;
  FakePeer peer([&](PeerConnection& c, int index) {
    Bytes request = c.read(22);
    // Records the 22-byte connect request of each connection: the refused candidate, the accepted
    // one and the reconnect.
    requests.push_back(request);
    if (index == 0) return;  // the first candidate is refused
    c.send(test::cotp_confirm());
    c.read(25);
    c.send(test::s7_setup_reply());
    Bytes job = c.read_tpkt();
    // Connection 1 breaks the stream at its first job, while connection 2, the reconnect, answers
    // properly.
    if (index == 1) {
      c.send({0x02, 0x00, 0x00, 0x07});  // bad TPKT version: the stream is lost
      c.wait_for_close();
      return;
    }
    c.send(test::s7_read_reply(test::s7_job_ref(job), {0x2A}));
    c.wait_for_close();
  });
  testing::internal::CaptureStderr();
  auto client = connect_to(peer);
  ASSERT_TRUE(client.ok());
  client->set_read_timeout(150ms);
  EXPECT_FALSE(client->read_db(1, 0, 1).ok());
  EXPECT_FALSE(client->is_open());
  auto bytes = client->read_db(1, 0, 1);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(bytes.ok()) << bytes.error().message();
  EXPECT_EQ(*bytes, Bytes{0x2A});
  // Three connects in all. ASSERT guards the index on the next line.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2], requests[1]);  // the accepted pair, not the first candidate again
  // The count runs on across the reconnect, whose own setup does not raise it: 1 after the first
  // connect, 2 for the failed read, 3 for this one.
  EXPECT_EQ(client->pdu_ref(), 3);
}

TEST(S7ClientFakePeer, ReplyFailuresKeepTheConnectionInStep) {
  int job_count = 0;
  auto peer = answering([&](PeerConnection& c, const Bytes& job) {
    const uint16_t ref = test::s7_job_ref(job);
    if (job_count++ == 0) {
      c.send(test::s7_ack_data(ref, {0x04, 0x01}, {0x0A, 0x00, 0x00, 0x00}));  // object does not exist
    } else {
      c.send(test::s7_read_reply(ref, {5}));
    }
  });
  auto client = connect_to(peer);
  ASSERT_TRUE(client.ok());
  auto missing = client->read_db(9, 0, 1);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "S7 read DB9: return 0x0A (Object does not exist)");
  // The refusal came as a complete frame with the right reference, so the client stays in step and
  // the next job uses the same connection.
  EXPECT_TRUE(client->is_open());
  // An INT needs two bytes and the peer sends one. The reply itself is valid, so the shortage is
  // reported by the conversion to a value and not by the read.
  auto value = client->read_db_int(1, 0);
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error().message(), "S7 read_db_int DB1 byte 0: insufficient data");
}

TEST(S7ClientFakePeer, WriteRepliesAndFrames) {
  std::vector<Bytes> jobs;
  auto peer = answering([&](PeerConnection& c, const Bytes& job) {
    jobs.push_back(job);
    const uint16_t ref = test::s7_job_ref(job);
    // The job has just been stored, so the size is 1 for the first write.
    switch (jobs.size()) {
      case 1: c.send(test::s7_write_reply(ref)); break;
      case 2: c.send(test::s7_ack_data(ref, {0x05, 0x01}, {})); break;  // no return code
      case 3: c.send(test::s7_write_reply(ref, 0x05)); break;
      default: c.send(test::s7_write_reply(ref));
    }
  });
  auto client = connect_to(peer);
  ASSERT_TRUE(client.ok());
  EXPECT_TRUE(client->write_db_bool(5, 10, 3, true).ok());
  auto no_code = client->write_db_int(5, 0, -1);
  ASSERT_FALSE(no_code.ok());
  // The second reply is a valid acknowledgement with an empty data part. Without a return code the
  // client must not report the write as done.
  EXPECT_EQ(no_code.error().message(), "S7 write DB5 response has no return code");
  auto bad = client->write_db_real(5, 4, 2.5f);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "S7 write DB5 REAL return code: 0x05");
  EXPECT_TRUE(client->is_open());

  // A bit above 7 would switch a bit of the next byte: refused, nothing sent.
  auto refused = client->write_db_bool(5, 10, 9, true);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "S7 write bool DB5: bit offset 9 out of range (0-7)");
  // The setup and three writes make 4. The refused call took no reference, because it is rejected
  // before a job is built.
  EXPECT_EQ(client->pdu_ref(), 4);
  EXPECT_TRUE(client->write_db_int(5, 0, 7).ok());
  ASSERT_EQ(jobs.size(), 4u);
  // The address counts in bits over three bytes: 10 * 8 + 3 = 83 = 0x53.
  EXPECT_EQ(Bytes(jobs[0].begin() + 28, jobs[0].begin() + 31), (Bytes{0x00, 0x00, 0x53}));
  EXPECT_EQ(jobs[0].back(), 0x01);
  // An INT of -1 goes out as its two's complement bytes FF FF at the end of the frame.
  EXPECT_EQ(Bytes(jobs[1].end() - 2, jobs[1].end()), (Bytes{0xFF, 0xFF}));
  // The fourth job to reach the peer has reference 5, directly after 4, which confirms that the
  // refused write left no gap.
  EXPECT_EQ(test::s7_job_ref(jobs[3]), 5);
}

}  // namespace
}  // namespace brimvale
