/*
 * Runs TcpStream against real sockets on the loopback interface, then checks the text forms of
 * SocketAddress and name lookup. A Listener supplies the port, and where data has to flow a second
 * thread plays the remote end with plain socket calls while the test thread uses TcpStream. The
 * kernel completes a connection from the listen backlog, so connect can succeed before accept has
 * been called. Error texts are compared word for word, and the numbers in them are Linux errno
 * values.
 */
#include "serial/tcp_stream.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace brimvale {
namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 with a port the system picked.
class Listener {
 public:
  // The zeroed address leaves the port at 0, which asks bind for a free one. getsockname can only
  // report the number after bind, and it comes in network byte order, hence ntohs.
  explicit Listener(int backlog = 8) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd_, backlog), 0);
    socklen_t length = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd_); }
  SocketAddress address() const { return SocketAddress::loopback_v4(port_); }
  // Blocks until a connection is waiting. The caller owns the descriptor it gets and has to close
  // it, since the destructor closes only the listening one.
  int accept() { return ::accept(fd_, nullptr, nullptr); }

 private:
  int fd_;
  uint16_t port_;
};

TEST(TcpStream, ReadExactJoinsSplitSegmentsAndReportsAnEarlyClose) {
  Listener listener;
  std::thread peer([&] {
    int fd = listener.accept();
    // One byte per send, with a pause after each, makes it likely that the bytes arrive
    // separately, so read_exact has to join several reads to fill its buffer.
    for (uint8_t b : {1, 2, 3, 4, 5}) {
      ::send(fd, &b, 1, 0);
      std::this_thread::sleep_for(2ms);
    }
    ::close(fd);
  });
  auto stream = TcpStream::connect(listener.address(), 1000ms);
  ASSERT_TRUE(stream.ok()) << stream.error().message();
  std::vector<uint8_t> buffer(3);
  auto got = stream->read_exact(buffer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, 3u);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{1, 2, 3}));
  // Only bytes 4 and 5 are left for a buffer of three. The end of the stream is therefore a
  // successful result with a short count, not an error, and callers have to compare the count with
  // the size they asked for.
  got = stream->read_exact(buffer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, 2u);  // peer closed after 5 bytes
  peer.join();
}

TEST(TcpStream, WriteAllAndClone) {
  Listener listener;
  std::vector<uint8_t> received(4);
  std::thread peer([&] {
    int fd = listener.accept();
    size_t n = 0;
    // recv may return fewer bytes than requested, so the loop continues at offset n. A close or an
    // error ends it early and leaves zeros in the tail, which the comparison below would catch.
    while (n < received.size()) {
      ssize_t r = ::recv(fd, received.data() + n, received.size() - n, 0);
      if (r <= 0) break;
      n += static_cast<size_t>(r);
    }
    ::close(fd);
  });
  auto stream = TcpStream::connect(listener.address(), 1000ms);
  ASSERT_TRUE(stream.ok());
  EXPECT_TRUE(stream->set_nodelay(true).ok());
  auto clone = stream->try_clone();
  ASSERT_TRUE(clone.ok());
  EXPECT_TRUE(clone->set_keepalive(30s, 30s).ok());
  // Closing the clone must not shut the connection down, because the write that follows goes
  // through the original stream.
  clone->close();
  const uint8_t bytes[] = {9, 8, 7, 6};
  EXPECT_TRUE(stream->write_all(bytes).ok());
  // The join comes before the comparison since the peer thread fills the vector without a lock.
  peer.join();
  EXPECT_EQ(received, (std::vector<uint8_t>{9, 8, 7, 6}));
  EXPECT_EQ(stream->peer_address()->to_string(), listener.address().to_string());
}

TEST(TcpStream, ReadTimeOutGivesTheSystemText) {
  Listener listener;
  auto stream = TcpStream::connect(listener.address(), 1000ms);
  ASSERT_TRUE(stream.ok());
  // With the accepted descriptor held open and nothing sent, the read meets silence rather than an
  // end of stream, so only the 30 ms limit can end it.
  int held = listener.accept();
  ASSERT_TRUE(stream->set_read_timeout(30ms).ok());
  uint8_t b[1];
  auto got = stream->read_some(b);
  ASSERT_FALSE(got.ok());
  // Errno 11 is EAGAIN on Linux. A read that runs out of time carries this system text, unlike a
  // connect, whose own wording is checked further down.
  EXPECT_EQ(got.error().message(), "Resource temporarily unavailable (os error 11)");
  ::close(held);
}

TEST(TcpStream, RefusedConnect) {
  uint16_t port;
  {
    // The inner scope closes the listener before the connect, which leaves a port number that was
    // just valid but has nobody listening on it.
    Listener listener;
    port = listener.address().port();
  }
  auto stream = TcpStream::connect(SocketAddress::loopback_v4(port), 1000ms);
  ASSERT_FALSE(stream.ok());
  EXPECT_EQ(stream.error().message(), "Connection refused (os error 111)");
  EXPECT_EQ(stream.error().kind(), AppError::Kind::Io);
}

TEST(TcpStream, ConnectGivesUpAfterItsTimeOut) {
  // A listener that never accepts and has a full queue drops further SYNs.
  Listener listener(0);
  // Holds on to the streams that did connect, so none of them is closed while the queue is
  // filling.
  std::vector<TcpStream> queued;
  bool timed_out = false;
  // The number of connections that fit in the queue is left open: up to eight attempts are made,
  // and the first one that times out ends the loop.
  for (int i = 0; i < 8 && !timed_out; ++i) {
    auto stream = TcpStream::connect(listener.address(), 100ms);
    if (stream.ok()) {
      queued.push_back(std::move(stream).value());
    } else {
      EXPECT_EQ(stream.error().message(), "connection timed out");
      timed_out = true;
    }
  }
  EXPECT_TRUE(timed_out);
}

TEST(TcpStream, ZeroDurationsAndClosedStreamsAreRefused) {
  // No listener is needed on port 1, as the expected text is about the duration and not about the
  // outcome of a connection.
  EXPECT_EQ(TcpStream::connect(SocketAddress::loopback_v4(1), 0ms).error().message(),
            "cannot set a 0 duration timeout");
  Listener listener;
  auto stream = TcpStream::connect(listener.address(), 1000ms);
  ASSERT_TRUE(stream.ok());
  EXPECT_EQ(stream->set_read_timeout(0ms).error().message(), "cannot set a 0 duration timeout");
  // An absent limit is accepted where a zero one is refused, so the two are not interchangeable.
  EXPECT_TRUE(stream->set_read_timeout(std::nullopt).ok());
  stream->close();
  EXPECT_FALSE(stream->is_open());
  // Errno 107 is ENOTCONN on Linux. Writing, reading, cloning and setting an option all have to
  // give this same text once the stream is closed.
  const char* not_connected = "Transport endpoint is not connected (os error 107)";
  const uint8_t byte[1] = {0};
  uint8_t buffer[1];
  EXPECT_EQ(stream->write_all(byte).error().message(), not_connected);
  EXPECT_EQ(stream->read_some(buffer).error().message(), not_connected);
  EXPECT_EQ(stream->try_clone().error().message(), not_connected);
  EXPECT_EQ(stream->set_nodelay(true).error().message(), not_connected);
}

TEST(SocketAddress, ParseAndText) {
  // Port 0 is accepted, while 65536 is one more than 16 bits can hold. An IPv6 address needs its
  // brackets to set it apart from the port, a sign before the port is refused, and a host name
  // such as localhost is not looked up here.
  struct Case {
    const char* text;
    bool ok;
    uint16_t port;
  } cases[] = {
      {"127.0.0.1:102", true, 102}, {"[::1]:502", true, 502},  {"10.0.0.7:0", true, 0},
      {"127.0.0.1", false, 0},      {"127.0.0.1:65536", false, 0}, {"localhost:80", false, 0},
      {"::1:502", false, 0},        {"127.0.0.1:+5", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto a = SocketAddress::parse(c.text);
    ASSERT_EQ(a.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(a->port(), c.port);
      // Accepted text has to come back unchanged, so the valid rows are written exactly as
      // to_string prints them, brackets included.
      EXPECT_EQ(a->to_string(), c.text);
    }
  }
}

TEST(SocketAddress, Resolve) {
  auto local = resolve_socket_addresses("localhost:502");
  ASSERT_TRUE(local.ok()) << local.error().message();
  ASSERT_FALSE(local->empty());
  // localhost may resolve to an IPv4 or an IPv6 address depending on the machine, so only the port
  // is compared. The numeric address below has a single possible text.
  EXPECT_EQ(local->front().port(), 502);
  auto literal = resolve_socket_addresses("127.0.0.1:102");
  ASSERT_TRUE(literal.ok());
  EXPECT_EQ(literal->front().to_string(), "127.0.0.1:102");
  // The two failures are told apart: without a colon there is no port at all, while 99999 is a
  // port above the limit of 65535.
  EXPECT_EQ(resolve_socket_addresses("localhost").error().message(), "invalid socket address");
  EXPECT_EQ(resolve_socket_addresses("localhost:99999").error().message(), "invalid port value");
  // The .invalid top-level domain is reserved and never resolves. The reason after the prefix
  // comes from the system and can vary, so rfind at position 0 checks only how the message begins.
  auto unknown = resolve_socket_addresses("no-such-host.invalid:102");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message().rfind("failed to lookup address information: ", 0), 0u);
}

}  // namespace
}  // namespace brimvale
