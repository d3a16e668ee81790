// Seeded random replies from a scripted peer through both clients, over real
// sockets: every request ends, with data or a clear error, and a client whose
// stream fell out of step never reads again.

#include <gtest/gtest.h>

#include <random>

#include "serial/modbus_client.h"
#include "serial/s7_client.h"
#include "support/fake_peer.h"

namespace brimvale {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::FakePeer;
using test::PeerConnection;

// Mutates a valid reply: flipped bytes, a cut, junk after it, or noise.
Bytes mutate(Bytes f, std::mt19937& rng) {
  switch (rng() % 4) {
    case 0:
      for (int i = rng() % 3 + 1; i > 0; --i) f[rng() % f.size()] = static_cast<uint8_t>(rng());
      break;
    case 1: f.resize(rng() % (f.size() + 1)); break;
    case 2:
      for (int i = rng() % 6 + 1; i > 0; --i) f.push_back(static_cast<uint8_t>(rng()));
      break;
    default:
      f.assign(rng() % 40, 0);
      for (auto& b : f) b = static_cast<uint8_t>(rng());
  }
  return f;
}

// Sends the bytes in one to three pieces, then closes.
void send_in_pieces(PeerConnection& c, const Bytes& bytes, std::mt19937& rng) {
  if (bytes.size() > 2 && rng() % 2) {
    const size_t cut = 1 + rng() % (bytes.size() - 1);
    c.send_split(bytes, {cut});
  } else {
    c.send(bytes);
  }
}

TEST(ProtocolReplyFuzz, S7ClientSurvivesRandomReplies) {
  constexpr int kCases = 150;
  FakePeer peer([](PeerConnection& c, int index) {
    std::mt19937 rng(static_cast<unsigned>(index));
    test::accept_s7_connect(c);
    Bytes job = c.read_tpkt();
    Bytes data(rng() % 12);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    send_in_pieces(c, mutate(test::s7_read_reply(test::s7_job_ref(job), data), rng), rng);
  });
  int answered = 0;
  for (int i = 0; i < kCases; ++i) {
    SCOPED_TRACE(i);
    testing::internal::CaptureStderr();
    auto client = S7Client::connect(peer.address(), 1000ms, 300ms);
    ASSERT_TRUE(client.ok()) << client.error().message();
    auto bytes = client->read_db(1, 0, 12);
    testing::internal::GetCapturedStderr();
    if (bytes.ok()) {
      ++answered;
      EXPECT_LE(bytes->size(), 12u + 6u);
      continue;
    }
    EXPECT_EQ(bytes.error().message().rfind("S7 read", 0), 0u) << bytes.error().message();
    if (!client->is_open()) {
      // The next job connects again: a new session, whatever it then answers.
      const int connections = peer.connections();
      testing::internal::CaptureStderr();
      (void)client->read_db(1, 0, 12);
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(peer.connections(), connections + 1);
    }
  }
  EXPECT_GT(answered, 5);
}

TEST(ProtocolReplyFuzz, ModbusClientSurvivesRandomReplies) {
  constexpr int kCases = 300;
  FakePeer peer([](PeerConnection& c, int index) {
    std::mt19937 rng(static_cast<unsigned>(index) + 7777);
    Bytes request = c.read(12);
    if (request.size() < 12) return;
    const bool write = request[7] == 6;
    Bytes reply = write ? request : test::modbus_read_reply(request, {1, 2, 3});
    send_in_pieces(c, mutate(reply, rng), rng);
  });
  int answered = 0;
  for (int i = 0; i < kCases; ++i) {
    SCOPED_TRACE(i);
    auto connected = ModbusTcpClient::connect(peer.address(), 1000ms, 300ms, 1);
    ASSERT_TRUE(connected.ok());
    ModbusTcpClient client = std::move(connected).value();
    const bool write = i % 3 == 0;
    std::string error;
    if (write) {
      auto r = client.write_single_register(4, 99);
      if (r.ok()) ++answered; else error = r.error().message();
    } else {
      auto r = client.read_registers(3, 0, 3);
      if (r.ok()) {
        ++answered;
        EXPECT_EQ(r->size(), 3u);
      } else {
        error = r.error().message();
      }
    }
    if (error.empty()) continue;
    EXPECT_EQ(error.rfind("Modbus", 0), 0u) << error;
    if (!client.is_open()) {
      // The next request connects again; its reply is the peer's next mutation.
      const int connections = peer.connections();
      auto again = client.read_registers(3, 0, 3);
      if (!again.ok()) {
        EXPECT_EQ(again.error().message().rfind("Modbus", 0), 0u) << again.error().message();
      }
      EXPECT_EQ(peer.connections(), connections + 1);
    }
  }
  EXPECT_GT(answered, 10);
}

}  // namespace
}  // namespace brimvale
