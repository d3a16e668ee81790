/*
 * Wraps IPv4 and IPv6 socket addresses and a blocking TCP socket, reporting failures as Io errors
 * that carry the system's text. Text becomes a SocketAddress either directly or through the system
 * resolver, and TcpStream::connect turns one into an open stream with a bounded wait. The stream
 * owns its descriptor, with -1 meaning closed, and remembers its address and accepted options so
 * that reopen() can rebuild the connection. Reads and writes retry when a signal interrupts them,
 * but hand time-outs back to the caller.
 */
#include "serial/tcp_stream.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/os_error.h"

namespace brimvale {
namespace {

AppError io_error(std::string text) { return AppError(AppError::Kind::Io, std::move(text)); }
AppError errno_error(int error_number) { return io_error(os_error_text(error_number)); }

const char kZeroTimeout[] = "cannot set a 0 duration timeout";

// The whole text must be digits: from_chars takes no sign or leading space for an unsigned value,
// and stopping early, as in "80x", is refused. 0 is accepted.
std::optional<uint16_t> parse_port(std::string_view text) {
  unsigned value = 0;
  if (text.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// An absent timeout leaves tv at zero, which the socket layer reads as waiting without limit. That
// is why an explicit 0 is refused instead of passed on. 2500 ms becomes 2 s and 500000 µs.
Result<void> set_timeout_option(int fd, int option, std::optional<std::chrono::milliseconds> timeout) {
  if (fd < 0) return errno_error(ENOTCONN);
  timeval tv{};
  if (timeout) {
    if (timeout->count() <= 0) return io_error(kZeroTimeout);
    tv.tv_sec = static_cast<time_t>(timeout->count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout->count() % 1000) * 1000);
  }
  if (setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) return errno_error(errno);
  return {};
}

Result<void> set_int_option(int fd, int level, int option, int value) {
  if (fd < 0) return errno_error(ENOTCONN);
  if (setsockopt(fd, level, option, &value, sizeof value) != 0) return errno_error(errno);
  return {};
}

// Waits for a non-blocking connect to finish; answers 0 or the error number,
// ETIMEDOUT meaning the deadline passed.
int wait_for_connect(int fd, std::chrono::milliseconds timeout) {
  // A fixed deadline, so waits restarted after a signal do not add up to more than the timeout.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    // Round up so a sub-millisecond remainder still waits instead of spinning.
    int rc = poll(&p, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30)));
    if (rc < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (rc == 0) {
      // A single poll is capped at 1 << 30 ms to fit its int argument, so its expiry alone does
      // not prove that the deadline has passed.
      if (std::chrono::steady_clock::now() >= deadline) return ETIMEDOUT;
      continue;
    }
    // Readiness only says that the attempt has ended. SO_ERROR tells how: 0 for connected,
    // otherwise the errno of the failure.
    int error_number = 0;
    socklen_t length = sizeof error_number;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error_number, &length) != 0) return errno;
    return error_number;
  }
}

}  // namespace

SocketAddress::SocketAddress(const sockaddr* address, socklen_t length) {
  // Clamped so that an oversized length cannot write past storage_.
  length_ = std::min<socklen_t>(length, sizeof storage_);
  std::memcpy(&storage_, address, length_);
}

// Accepts numeric addresses only; a host name yields nullopt, which sends resolve_socket_addresses
// on to the resolver. Splitting at the last colon keeps IPv6 intact: "[::1]:502" gives "[::1]" and
// 502. IPv6 without brackets ends up in the IPv4 branch and is refused.
std::optional<SocketAddress> SocketAddress::parse(std::string_view text) {
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto port = parse_port(text.substr(colon + 1));
  if (!port) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(*port);
    // inet_pton needs a terminated string, which a string_view does not promise.
    std::string h(host.substr(1, host.size() - 2));
    if (inet_pton(AF_INET6, h.c_str(), &a.sin6_addr) != 1) return std::nullopt;
    return SocketAddress(reinterpret_cast<const sockaddr*>(&a), sizeof a);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(*port);
  std::string h(host);
  if (inet_pton(AF_INET, h.c_str(), &a.sin_addr) != 1) return std::nullopt;
  return SocketAddress(reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

SocketAddress SocketAddress::loopback_v4(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return SocketAddress(reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

uint16_t SocketAddress::port() const {
  if (family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_port);
  if (family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_port);
  return 0;
}

std::string SocketAddress::to_string() const {
  char host[INET6_ADDRSTRLEN] = {};
  if (family() == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(port());
  }
  if (family() == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(port());
  }
  return "(no address)";
}

// A numeric address is answered without a lookup. Otherwise the resolver's order is kept, which
// matters to callers that take the first entry. The list can be empty if no IPv4 or IPv6 entry was
// found, so check before calling front().
Result<std::vector<SocketAddress>> resolve_socket_addresses(std::string_view host_and_port) {
  if (auto literal = SocketAddress::parse(host_and_port)) return std::vector<SocketAddress>{*literal};
  auto colon = host_and_port.rfind(':');
  if (colon == std::string_view::npos) return io_error("invalid socket address");
  auto port = parse_port(host_and_port.substr(colon + 1));
  if (!port) return io_error("invalid port value");
  std::string host(host_and_port.substr(0, colon));

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver would list the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(host.c_str(), std::to_string(*port).c_str(), &hints, &found);
  if (rc != 0) {
    // For EAI_SYSTEM the real cause is in errno, and gai_strerror would only give a generic text.
    std::string detail = rc == EAI_SYSTEM ? os_error_text(errno) : gai_strerror(rc);
    return io_error("failed to lookup address information: " + detail);
  }
  std::vector<SocketAddress> addresses;
  for (addrinfo* p = found; p; p = p->ai_next) {
    if (p->ai_family == AF_INET || p->ai_family == AF_INET6) addresses.emplace_back(p->ai_addr, p->ai_addrlen);
  }
  freeaddrinfo(found);
  return addresses;
}

TcpStream::~TcpStream() { close(); }

TcpStream::TcpStream(TcpStream&& other) noexcept
    : fd_(other.fd_),
      address_(std::move(other.address_)),
      connect_timeout_(other.connect_timeout_),
      read_timeout_(other.read_timeout_),
      write_timeout_(other.write_timeout_),
      nodelay_(other.nodelay_) {
  // Ownership moves with the descriptor; otherwise both destructors would close the same number.
  other.fd_ = -1;
}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
    address_ = std::move(other.address_);
    connect_timeout_ = other.connect_timeout_;
    read_timeout_ = other.read_timeout_;
    write_timeout_ = other.write_timeout_;
    nodelay_ = other.nodelay_;
  }
  return *this;
}

// The socket starts non-blocking because a blocking connect would wait for as long as the kernel
// likes, ignoring connect_timeout.
Result<TcpStream> TcpStream::connect(const SocketAddress& address, std::chrono::milliseconds connect_timeout) {
  if (connect_timeout.count() <= 0) return io_error(kZeroTimeout);
  int fd = ::socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return errno_error(errno);
  // From here the stream owns fd, so each early return below closes it.
  TcpStream stream(fd);
  int rc = ::connect(fd, address.raw(), address.raw_length());
  if (rc != 0) {
    // EINPROGRESS is the normal answer of a non-blocking connect; anything else is a final
    // failure.
    if (errno != EINPROGRESS) return errno_error(errno);
    int error_number = wait_for_connect(fd, connect_timeout);
    if (error_number == ETIMEDOUT) return io_error("connection timed out");
    if (error_number != 0) return errno_error(error_number);
  }
  // Back to blocking mode: on a non-blocking socket recv and send would return at once with
  // EAGAIN, and the read and write timeouts would have no effect.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno_error(errno);
  stream.address_ = address;
  stream.connect_timeout_ = connect_timeout;
  return stream;
}

// The old connection is closed first, so after a failure the stream stays closed. The address and
// options are still remembered, and a later call can try again.
Result<void> TcpStream::reopen() {
  close();
  if (!address_) return errno_error(ENOTCONN);
  auto fresh = connect(*address_, connect_timeout_);
  if (!fresh) return std::move(fresh).error();
  fd_ = fresh->fd_;
  // Takes the descriptor away from fresh, whose destructor would otherwise close it on return.
  fresh->fd_ = -1;
  // Options are put back as they were; their failures were ignored the first time too.
  if (read_timeout_) (void)set_read_timeout(read_timeout_);
  if (write_timeout_) (void)set_write_timeout(write_timeout_);
  if (nodelay_) (void)set_nodelay(true);
  return {};
}

Result<void> TcpStream::set_read_timeout(std::optional<std::chrono::milliseconds> timeout) {
  auto set = set_timeout_option(fd_, SO_RCVTIMEO, timeout);
  // Remembered only once the system has accepted it, so reopen() does not replay a refused value.
  // An absent timeout clears the remembered one too.
  if (set) read_timeout_ = timeout;
  return set;
}

Result<void> TcpStream::set_write_timeout(std::optional<std::chrono::milliseconds> timeout) {
  auto set = set_timeout_option(fd_, SO_SNDTIMEO, timeout);
  if (set) write_timeout_ = timeout;
  return set;
}

Result<void> TcpStream::set_nodelay(bool on) {
  auto set = set_int_option(fd_, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
  if (set) nodelay_ = on;
  return set;
}

// The first probe goes out after idle seconds of silence, further ones every interval. The steps
// stop at the first failure, and options set before it stay set.
Result<void> TcpStream::set_keepalive(std::chrono::seconds idle, std::chrono::seconds interval) {
  if (auto r = set_int_option(fd_, SOL_SOCKET, SO_KEEPALIVE, 1); !r) return r;
  if (auto r = set_int_option(fd_, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(idle.count())); !r) return r;
  return set_int_option(fd_, IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(interval.count()));
}

// An expired SO_RCVTIMEO or SO_SNDTIMEO shows up as EAGAIN. The error keeps only text, so the text
// is compared; changing how errno_error builds it would break this test. The "connection timed
// out" of connect() does not match.
bool is_timeout(const AppError& error) {
  return error.kind() == AppError::Kind::Io &&
         (error.message() == os_error_text(EAGAIN) || error.message() == os_error_text(EWOULDBLOCK));
}

// For a non-empty buffer, 0 means that the peer has closed its side; an expired timeout comes back
// as an error instead.
Result<size_t> TcpStream::read_some(std::span<uint8_t> buffer) {
  if (fd_ < 0) return errno_error(ENOTCONN);
  for (;;) {
    ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return errno_error(errno);
  }
}

// A result shorter than the buffer means the peer closed early, so callers must compare the count.
// On an error the count of bytes already taken is lost. The read timeout applies to each recv, so
// the whole call may take longer.
Result<size_t> TcpStream::read_exact(std::span<uint8_t> buffer) {
  size_t filled = 0;
  while (filled < buffer.size()) {
    auto n = read_some(buffer.subspan(filled));
    if (!n) return std::move(n).error();
    if (*n == 0) break;
    filled += *n;
  }
  return filled;
}

Result<void> TcpStream::write_all(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return errno_error(ENOTCONN);
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; by default SIGPIPE
    // would end the process. If a later send fails, earlier bytes may already have reached the
    // peer.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error(errno);
    }
    if (n == 0) return io_error("failed to write whole buffer");
    sent += static_cast<size_t>(n);
  }
  return {};
}

// Both streams refer to the same socket: an option set on one acts on both, and the connection
// stays open until both are closed. Only the descriptor is handed over, not the address, so
// reopen() on the clone fails with ENOTCONN.
Result<TcpStream> TcpStream::try_clone() const {
  if (fd_ < 0) return errno_error(ENOTCONN);
  int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return errno_error(errno);
  return TcpStream(fd);
}

void TcpStream::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Makes a second close() harmless; the system may already have reused the old number for
    // another file.
    fd_ = -1;
  }
}

Result<SocketAddress> TcpStream::local_address() const {
  if (fd_ < 0) return errno_error(ENOTCONN);
  // Large enough for either family; the call sets length to the size actually used.
  sockaddr_storage s{};
  socklen_t length = sizeof s;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&s), &length) != 0) return errno_error(errno);
  return SocketAddress(reinterpret_cast<const sockaddr*>(&s), length);
}

// Asks the system rather than address_, so it also works on a clone, and fails if the socket is no
// longer connected.
Result<SocketAddress> TcpStream::peer_address() const {
  if (fd_ < 0) return errno_error(ENOTCONN);
  sockaddr_storage s{};
  socklen_t length = sizeof s;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&s), &length) != 0) return errno_error(errno);
  return SocketAddress(reinterpret_cast<const sockaddr*>(&s), length);
}

}  // namespace brimvale
