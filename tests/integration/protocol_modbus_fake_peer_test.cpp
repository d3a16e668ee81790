// The Modbus TCP client against a scripted peer: split frames, exception
// replies, wrong transaction ids and write replies that prove nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "serial/modbus_client.h"
#include "support/fake_peer.h"

namespace brimvale {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::FakePeer;
using test::PeerConnection;

using Reply = std::function<void(PeerConnection&, const Bytes& request)>;

// A peer that answers each 12-byte request with `reply` until the client closes.
FakePeer answering(Reply reply) {
  // The handler keeps its own copy of `reply`, because it runs after this function has returned. A
  // read shorter than 12 bytes means that the client has closed, and returning ends the
  // connection.
  return FakePeer([reply](PeerConnection& c, int) {
    for (;;) {
      Bytes request = c.read(12);
      if (request.size() < 12) return;
      reply(c, request);
    }
  });
}

// The last connect argument is the unit id, 1 unless a test sets another. Tests that wait for a
// time-out pass a short io_timeout to stay quick.
ModbusTcpClient connect_to(const FakePeer& peer, std::chrono::milliseconds io_timeout = 2000ms) {
  auto client = ModbusTcpClient::connect(peer.address(), 1000ms, io_timeout, 1);
  EXPECT_TRUE(client.ok());
  return std::move(client).value();
}

TEST(ModbusClientFakePeer, ReadsRepliesSplitAnywhere) {
  std::vector<Bytes> requests;
  auto peer = answering([&](PeerConnection& c, const Bytes& request) {
    requests.push_back(request);
    // The reply has 13 bytes: a 7-byte header, function, byte count and two registers. The cuts
    // fall inside the header's length field (5), between function and byte count (8) and between
    // the two bytes of the first register (10).
    c.send_split(test::modbus_read_reply(request, {0x0102, 0xFFFF}), {5, 8, 10});
  });
  ModbusTcpClient client = connect_to(peer);
  client.set_unit_id(7);
  auto values = client.read_registers(4, 100, 2);
  ASSERT_TRUE(values.ok()) << values.error().message();
  EXPECT_EQ(*values, (std::vector<uint16_t>{0x0102, 0xFFFF}));
  values = client.read_registers(3, 0, 2);
  ASSERT_TRUE(values.ok()) << values.error().message();
  ASSERT_EQ(requests.size(), 2u);
  // Transaction id 1, protocol 0, length 6, unit 7, function 4, address 100 (0x64), count 2, each
  // 16-bit field with its high byte first.
  EXPECT_EQ(requests[0], (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x04, 0x00, 0x64, 0x00, 0x02}));
  EXPECT_EQ(requests[1][1], 0x02);
  // Ids start at 1 and rise by one for each request, and tid() gives the last one sent.
  EXPECT_EQ(client.tid(), 2);
}

TEST(ModbusClientFakePeer, ExceptionRepliesKeepTheStreamInStep) {
  int n = 0;
  auto peer = answering([&](PeerConnection& c, const Bytes& request) {
    if (n++ == 0) {
      c.send(test::modbus_exception_reply(request, 2));
    } else {
      c.send(test::modbus_read_reply(request, {42}));
    }
  });
  ModbusTcpClient client = connect_to(peer);
  auto failed = client.read_registers(4, 9999, 1);
  ASSERT_FALSE(failed.ok());
  // The function byte of an exception is the request's with the top bit set: 0x04 | 0x80 = 0x84.
  EXPECT_EQ(failed.error().message(), "Modbus exception: function=0x84 code=0x02 (Illegal Data Address)");
  // An exception is a complete reply, so no bytes of it are left behind and the next read can use
  // the same connection.
  EXPECT_TRUE(client.is_open());
  auto values = client.read_registers(4, 0, 1);
  ASSERT_TRUE(values.ok()) << values.error().message();
  EXPECT_EQ(*values, std::vector<uint16_t>{42});
}

// Faults after which the stream is closed, so that no later request can take
// bytes meant for an earlier one; the next request connects again.
TEST(ModbusClientFakePeer, ReadFaultsCloseTheStream) {
  struct Case {
    const char* name;
    Reply reply;
    // Number of registers the client asks for; the reply may carry a different number.
    uint16_t count;
    const char* error;
  } cases[] = {
      {"wrong transaction id",
       [](PeerConnection& c, const Bytes& request) {
         Bytes reply = test::modbus_read_reply(request, {1});
         // Byte 1 is the low byte of the transaction id. The first request has id 1, and 1 ^ 1
         // gives the 0 named in the error.
         reply[1] ^= 0x01;
         c.send(reply);
       },
       1, "Modbus: transaction id mismatch (sent 1, got 0)"},
      {"function", [](PeerConnection& c, const Bytes& request) {
         Bytes reply = test::modbus_read_reply(request, {1});
         // Byte 7 is the function code: a reply to function 3 arrives where the client asked with
         // function 4.
         reply[7] = 3;
         c.send(reply);
       },
       1, "Modbus: expected function 0x04, got 0x03"},
      {"byte count 0", [](PeerConnection& c, const Bytes& request) { c.send(test::modbus_read_reply(request, {})); },
       1, "Modbus: unexpected byte count 0 (expected 2)"},
      {"count 0 requested", [](PeerConnection& c, const Bytes& request) { c.send(test::modbus_read_reply(request, {})); },
       0, "Modbus: unexpected byte count 0 (expected 0)"},
      {"closed in the header",
       [](PeerConnection& c, const Bytes& request) {
         Bytes reply = test::modbus_read_reply(request, {1});
         // Ends the reply inside the 7-byte header. The client needs at least 9 bytes, up to and
         // including the byte count, before it can judge a reply.
         reply.resize(5);
         c.send(reply);
         c.close();
       },
       1, "Modbus response too short: 5 bytes (expected >= 9)"},
      {"closed in the data",
       [](PeerConnection& c, const Bytes& request) {
         Bytes reply = test::modbus_read_reply(request, {1, 2});
         // 9 bytes of header, function and byte count plus 2 of the 4 data bytes, so the close
         // comes after the first register.
         reply.resize(11);
         c.send(reply);
         c.close();
       },
       2, "Modbus: connection closed during read"},
      {"no data",
       [](PeerConnection& c, const Bytes& request) {
         Bytes reply = test::modbus_read_reply(request, {1});
         // The byte count promises data that never comes and the peer keeps the connection open,
         // so the read ends by time-out. Error 11 is the Linux text for a receive time-out.
         reply.resize(9);
         c.send(reply);
       },
       1, "Modbus read data failed: Resource temporarily unavailable (os error 11)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto peer = answering(c.reply);
    // 150 ms bounds the wait of the case that sends no data.
    ModbusTcpClient client = connect_to(peer, 150ms);
    auto values = client.read_registers(4, 0, c.count);
    ASSERT_FALSE(values.ok());
    EXPECT_EQ(values.error().message(), c.error);
    EXPECT_FALSE(client.is_open());
    (void)client.read_registers(4, 0, 1);  // the peer fails it the same way
    // One connection for the failed read and one for the read after it, which shows that the
    // client connected again by itself.
    EXPECT_EQ(peer.connections(), 2);
  }
}

// A request the device leaves unanswered costs that request alone: the stream
// stays open, and when the reply comes late the next request skips it, however
// the two replies are cut into segments.
TEST(ModbusClientFakePeer, LateReplyIsSkippedAndTheStreamKept) {
  struct Case {
    const char* name;
    std::vector<uint16_t> late;  // registers of the late reply; empty: it never comes
    bool one_segment;            // late and current reply in one send
  } cases[] = {
      {"never answered", {}, false},
      {"late, own segment", {7}, false},
      {"late, same segment", {7}, true},
      {"late reply longer than the current one", {7, 7, 7, 7, 7, 7}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int n = 0;
    Bytes unanswered;
    auto peer = answering([&](PeerConnection& conn, const Bytes& request) {
      if (n++ == 0) {
        // Keeps the first request so that the late reply can carry its transaction id and not that
        // of the second request.
        unanswered = request;
        return;
      }
      Bytes reply = test::modbus_read_reply(request, {42});
      if (!c.late.empty()) {
        Bytes late = test::modbus_read_reply(unanswered, c.late);
        if (c.one_segment) {
          // Joins the late and the current reply in one buffer. The client must drop just the
          // first frame and keep the bytes behind it.
          late.insert(late.end(), reply.begin(), reply.end());
          conn.send(late);
          return;
        }
        conn.send(late);
        // The pause lets the late reply travel in its own segment, and 20 ms stays well below the
        // client's 150 ms time-out.
        std::this_thread::sleep_for(20ms);
      }
      conn.send(reply);
    });
    ModbusTcpClient client = connect_to(peer, 150ms);
    // Asks for as many registers as the late reply will hold, so that it is a proper answer to
    // this request. If none will come, it asks for 1.
    auto lost = client.read_registers(4, 0, static_cast<uint16_t>(std::max<size_t>(c.late.size(), 1)));
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(lost.error().message(), "Modbus read header failed: Resource temporarily unavailable (os error 11)");
    // The time-out struck before any byte of a reply had arrived, so the stream is still at a
    // frame boundary. A time-out in the middle of a reply closes the stream instead.
    EXPECT_TRUE(client.is_open());
    auto values = client.read_registers(4, 0, 1);
    ASSERT_TRUE(values.ok()) << values.error().message();
    // The late reply holds 7s, so 42 can only come from the reply to this request.
    EXPECT_EQ(*values, std::vector<uint16_t>{42});
    EXPECT_EQ(peer.connections(), 1);
  }
}

// A transaction id that no unanswered request carries is still a fault.
TEST(ModbusClientFakePeer, ReplyToNoWaitingRequestClosesTheStream) {
  int n = 0;
  auto peer = answering([&](PeerConnection& conn, const Bytes& request) {
    if (n++ == 0) return;  // request 1 times out
    Bytes stray = test::modbus_read_reply(request, {1});
    stray[1] = 0x09;  // transaction id 9: never sent
    conn.send(stray);
  });
  ModbusTcpClient client = connect_to(peer, 150ms);
  // This request times out and leaves id 1 waiting. The next one has id 2, so a reply with id 9
  // belongs to neither.
  ASSERT_FALSE(client.read_registers(4, 0, 1).ok());
  auto stray = client.read_registers(4, 0, 1);
  ASSERT_FALSE(stray.ok());
  EXPECT_EQ(stray.error().message(), "Modbus: transaction id mismatch (sent 2, got 9)");
  EXPECT_FALSE(client.is_open());
}

TEST(ModbusClientFakePeer, WriteRepliesMustBeEchoes) {
  struct Case {
    const char* name;
    Reply reply;
    bool coil;
    const char* error;  // nullptr: success
    // Whether the client must keep the stream after this reply. An exception keeps it open, while
    // a write left without an answer closes it, unlike an unanswered read.
    bool stays_open;
  } cases[] = {
      {"coil echo", [](PeerConnection& c, const Bytes& r) { c.send_split(r, {4, 9}); }, true, nullptr, true},
      {"register echo", [](PeerConnection& c, const Bytes& r) { c.send(r); }, false, nullptr, true},
      {"closed without reply", [](PeerConnection& c, const Bytes&) { c.close(); }, true,
       "Modbus write coil response too short: 0 bytes (expected 12)", false},
      {"short", [](PeerConnection& c, const Bytes& r) { c.send(Bytes(r.begin(), r.begin() + 10)); c.close(); }, false,
       "Modbus write register response too short: 10 bytes (expected 12)", false},
      {"not an echo",
       [](PeerConnection& c, const Bytes& r) {
         Bytes reply = r;
         // The value -1 goes out as FF FF. Flipping the last byte makes it 00, which is the FF, 00
         // at the end of the expected text.
         reply[11] ^= 0xFF;
         c.send(reply);
       },
       false,
       "Modbus write register response is not an echo of the request: [00, 01, 00, 00, 00, 06, 01, 06, 00, 28, FF, "
       "00]",
       false},
      {"wrong transaction id",
       [](PeerConnection& c, const Bytes& r) {
         Bytes reply = r;
         // Sets the high byte of the id, so 1 becomes 0x8001 = 32769.
         reply[0] = 0x80;
         c.send(reply);
       },
       true, "Modbus: transaction id mismatch (sent 1, got 32769)", false},
      {"exception", [](PeerConnection& c, const Bytes& r) { c.send(test::modbus_exception_reply(r, 4)); }, true,
       "Modbus write coil exception: code=0x04", true},
      {"no reply", [](PeerConnection&, const Bytes&) {}, false,
       "Modbus write register response failed: Resource temporarily unavailable (os error 11)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> requests;
    auto peer = answering([&](PeerConnection& conn, const Bytes& r) {
      requests.push_back(r);
      c.reply(conn, r);
    });
    ModbusTcpClient client = connect_to(peer, 150ms);
    auto written = c.coil ? client.write_single_coil(10, true) : client.write_single_register(40, -1);
    if (!c.error) {
      EXPECT_TRUE(written.ok()) << written.error().message();
    } else {
      ASSERT_FALSE(written.ok());
      EXPECT_EQ(written.error().message(), c.error);
    }
    EXPECT_EQ(client.is_open(), c.stays_open);
    // One request even after a failure: the client does not repeat a write by itself, as the
    // device may already have carried it out.
    ASSERT_EQ(requests.size(), 1u);
    // Skips the 7 header bytes. Coil 10 is 0x000A and "on" is FF 00; register 40 is 0x0028 and -1
    // is FF FF.
    EXPECT_EQ(Bytes(requests[0].begin() + 7, requests[0].end()),
              c.coil ? (Bytes{0x05, 0x00, 0x0A, 0xFF, 0x00}) : (Bytes{0x06, 0x00, 0x28, 0xFF, 0xFF}));
  }
}

}  // namespace
}  // namespace brimvale
