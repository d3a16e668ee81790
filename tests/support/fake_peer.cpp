/*
 * Runs a TCP listener on its own thread and hands accepted connections to a test's script, with
 * builders for the S7 and Modbus frames such a script sends. The constructor listens on a port the
 * system picks before the thread starts, so clients can connect once it returns. serve() takes one
 * connection at a time and numbers them. The destructor raises stopping_ and joins the thread, so
 * a running script finishes first.
 */
#include "support/fake_peer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

namespace brimvale::test {
namespace {

using namespace std::chrono_literals;

constexpr int kQuietLimitMs = 5000;

// Writes v high byte first over two bytes that must already exist: 480 is stored as 0x01, 0xE0.
void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

}  // namespace

PeerConnection::PeerConnection(int fd) : fd_(fd) {
  // The limit applies to each recv call, so a client that keeps sending a little restarts it.
  timeval tv{kQuietLimitMs / 1000, 0};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  int on = 1;
  // Small writes leave at once instead of being gathered, which send_split needs to keep its
  // pieces apart.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

PeerConnection::~PeerConnection() { close(); }

Bytes PeerConnection::read(size_t n) {
  Bytes out(n);
  size_t got = 0;
  // recv may deliver any part of what was asked for, so the loop collects until n bytes are there.
  // On close, error or time-out the result is cut to what arrived.
  while (fd_ >= 0 && got < n) {
    ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  return out;
}

Bytes PeerConnection::read_tpkt() {
  Bytes frame = read(4);
  if (frame.size() < 4) return {};
  // The length counts the 4 header bytes too: 0x00, 0x16 means 22, leaving 18 to read.
  const size_t length = static_cast<size_t>(frame[2] << 8 | frame[3]);
  // Below 4 the subtraction would wrap to a huge size, so the bare header is returned.
  if (length < 4) return frame;
  Bytes rest = read(length - 4);
  frame.insert(frame.end(), rest.begin(), rest.end());
  return frame;
}

void PeerConnection::send(const Bytes& bytes) {
  // With MSG_NOSIGNAL a client that has gone causes an error here, not a SIGPIPE that could end
  // the test process.
  if (fd_ >= 0 && !bytes.empty()) ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Cuts are offsets from the start, in ascending order and within the size: {3, 10} on 22 bytes
// sends 3, 7 and 12 bytes.
void PeerConnection::send_split(const Bytes& bytes, std::initializer_list<size_t> cuts) {
  size_t from = 0;
  for (size_t cut : cuts) {
    send(Bytes(bytes.begin() + from, bytes.begin() + cut));
    from = cut;
    std::this_thread::sleep_for(5ms);
  }
  send(Bytes(bytes.begin() + from, bytes.end()));
}

void PeerConnection::wait_for_close() {
  uint8_t sink[256];
  while (fd_ >= 0) {
    ssize_t r = ::recv(fd_, sink, sizeof sink, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
  }
}

void PeerConnection::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    // The -1 makes a second close do nothing, so a script may close early and the destructor can
    // still run.
    fd_ = -1;
  }
}

FakePeer::FakePeer(Script script) : script_(std::move(script)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listen_fd_, 16);
  // The bind used port 0, so the port actually assigned has to be asked for.
  socklen_t length = sizeof a;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &length);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FakePeer::~FakePeer() {
  stopping_ = true;
  // The join comes before the listener is closed because serve() still polls that descriptor.
  thread_.join();
  ::close(listen_fd_);
}

void FakePeer::serve() {
  try {
    while (!stopping_) {
      pollfd p{listen_fd_, POLLIN, 0};
      // Waking every 20 ms lets the loop notice stopping_ when no client connects.
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      PeerConnection connection(fd);
      // The script gets the old count, so the first one sees index 0 while connections() already
      // answers 1.
      script_(connection, accepted_++);
    }
  } catch (const std::exception& e) {
    // An exception leaving the thread would terminate the process. Caught here, it ends the loop
    // and no later connection is accepted.
    std::fprintf(stderr, "fake peer script failed: %s\n", e.what());
  }
}

Bytes cotp_confirm() {
  return {0x03, 0x00, 0x00, 0x16, 0x11, 0xD0, 0x00, 0x01, 0x00, 0x01, 0x00,
          0xC0, 0x01, 0x0A, 0xC1, 0x02, 0x01, 0x00, 0xC2, 0x02, 0x01, 0x02};
}

Bytes s7_setup_reply(uint16_t pdu_size) {
  Bytes f{0x03, 0x00, 0x00, 0x1B, 0x02, 0xF0, 0x80, 0x32, 0x03, 0x00, 0x00, 0x04, 0x00, 0x00,
          0x08, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
  put16(f, 25, pdu_size);
  return f;
}

void accept_s7_connect(PeerConnection& connection, uint16_t pdu_size) {
  // The two read lengths must match the client's frames; surplus bytes would be left for the
  // script's next read.
  connection.read(22);
  connection.send(cotp_confirm());
  connection.read(25);
  connection.send(s7_setup_reply(pdu_size));
}

uint16_t s7_job_ref(const Bytes& job) { return job.size() >= 13 ? static_cast<uint16_t>(job[11] << 8 | job[12]) : 0; }

Bytes s7_ack_data(uint16_t pdu_ref, const Bytes& params, const Bytes& data, uint8_t rosctr) {
  Bytes f{0x03, 0x00, 0x00, 0x00, 0x02, 0xF0, 0x80, 0x32, rosctr, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  put16(f, 11, pdu_ref);
  put16(f, 13, static_cast<uint16_t>(params.size()));
  put16(f, 15, static_cast<uint16_t>(data.size()));
  f.insert(f.end(), params.begin(), params.end());
  f.insert(f.end(), data.begin(), data.end());
  // The total is known once both parts are appended: 2 parameter and 5 data bytes after the
  // 19-byte header give 26.
  put16(f, 2, static_cast<uint16_t>(f.size()));
  return f;
}

Bytes s7_read_reply(uint16_t pdu_ref, const Bytes& data) {
  Bytes item{0xFF, 0x04, 0x00, 0x00};
  // Four data bytes are announced as 32 bits.
  put16(item, 2, static_cast<uint16_t>(data.size() * 8));
  item.insert(item.end(), data.begin(), data.end());
  return s7_ack_data(pdu_ref, {0x04, 0x01}, item);
}

Bytes s7_write_reply(uint16_t pdu_ref, uint8_t return_code) {
  return s7_ack_data(pdu_ref, {0x05, 0x01}, {return_code});
}

Bytes modbus_read_reply(const Bytes& request, const std::vector<uint16_t>& registers) {
  Bytes f{request[0], request[1], 0x00, 0x00, 0x00, 0x00, request[6], request[7],
          static_cast<uint8_t>(registers.size() * 2)};
  // Counts what follows the length field: unit, function and byte count, plus two per register, so
  // 2 registers give 7. The request must hold at least 8 bytes.
  put16(f, 4, static_cast<uint16_t>(3 + registers.size() * 2));
  for (uint16_t r : registers) {
    f.push_back(static_cast<uint8_t>(r >> 8));
    f.push_back(static_cast<uint8_t>(r));
  }
  return f;
}

Bytes modbus_exception_reply(const Bytes& request, uint8_t code) {
  // The high bit marks the function as failed: 0x03 comes back as 0x83.
  return {request[0], request[1], 0x00, 0x00, 0x00, 0x03, request[6], static_cast<uint8_t>(request[7] | 0x80), code};
}

}  // namespace brimvale::test
