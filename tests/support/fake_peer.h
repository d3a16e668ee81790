#pragma once
// A scripted fake TCP peer on 127.0.0.1 for the fault paths no real
// controller shows: rejected TSAPs, short or split frames, wrong references,
// exception replies, replies that never come, connections closed mid-frame.
//
// Each accepted connection runs the script on the peer's own thread, one
// connection after the other; the connection closes when the script returns.
// Scripts use EXPECT_* only (never ASSERT_*), as they run off the test thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

#include "serial/tcp_stream.h"

namespace brimvale::test {

using Bytes = std::vector<uint8_t>;

class PeerConnection {
 public:
  explicit PeerConnection(int fd);
  ~PeerConnection();
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  // Exactly n bytes; fewer when the client closed or went quiet for 5 s.
  Bytes read(size_t n);
  // One whole TPKT frame (header included); empty when none came.
  Bytes read_tpkt();
  void send(const Bytes& bytes);
  // Sends the bytes in pieces cut at the given offsets, pausing between them
  // (5 ms) so they travel as separate TCP segments.
  void send_split(const Bytes& bytes, std::initializer_list<size_t> cuts);
  // Waits until the client closes the connection (or 5 s pass).
  void wait_for_close();
  void close();

 private:
  int fd_;
};

class FakePeer {
 public:
  // index counts accepted connections from 0.
  using Script = std::function<void(PeerConnection& connection, int index)>;

  explicit FakePeer(Script script);
  ~FakePeer();

  SocketAddress address() const { return SocketAddress::loopback_v4(port_); }
  int connections() const { return accepted_.load(); }

 private:
  void serve();

  Script script_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// S7 helpers for scripts.
Bytes cotp_confirm();
// A setup reply (27 bytes) granting `pdu_size`.
Bytes s7_setup_reply(uint16_t pdu_size = 480);
// Answers the COTP request and the setup job of a connect.
void accept_s7_connect(PeerConnection& connection, uint16_t pdu_size = 480);
// The PDU reference of a job frame.
uint16_t s7_job_ref(const Bytes& job);
// An Ack_Data reply with the given reference, parameters and data.
Bytes s7_ack_data(uint16_t pdu_ref, const Bytes& params, const Bytes& data, uint8_t rosctr = 3);
// The reply to a Read Var job with these data bytes (return code 0xFF, length in bits).
Bytes s7_read_reply(uint16_t pdu_ref, const Bytes& data);
// The reply to a Write Var job with this return code.
Bytes s7_write_reply(uint16_t pdu_ref, uint8_t return_code = 0xFF);

// Modbus helpers for scripts: a read reply echoing the request's transaction
// id, unit and function, and an exception reply.
Bytes modbus_read_reply(const Bytes& request, const std::vector<uint16_t>& registers);
Bytes modbus_exception_reply(const Bytes& request, uint8_t code);

}  // namespace brimvale::test
