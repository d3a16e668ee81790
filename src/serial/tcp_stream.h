#pragma once
/// A blocking TCP stream with the socket options the controller clients need:
/// connect with a time-out to one resolved address, read and write time-outs,
/// no-delay, keep-alive with idle time and interval, and exact reads.
///
/// Failures are AppError values of kind Io whose message() is the operating
/// system's text in the form "Connection refused (os error 111)"; callers put
/// that text into their own messages ("TCP connect failed: {}"). A read or
/// write that runs into its time-out fails with the system's
/// "Resource temporarily unavailable (os error 11)". Every operation on a
/// closed stream fails with "Transport endpoint is not connected (os error 107)".
/// A stream made by connect() remembers where it went, so that a client can
/// reopen it after a fault left it unreadable.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>

#include "core/result.h"

namespace brimvale {

/// One IPv4 or IPv6 address with its port.
class SocketAddress {
 public:
  SocketAddress() = default;
  SocketAddress(const sockaddr* address, socklen_t length);

  /// "127.0.0.1:102" or "[::1]:502" (IPv4 dotted quad or bracketed IPv6, a colon, the port).
  static std::optional<SocketAddress> parse(std::string_view text);
  /// 127.0.0.1 with the given port.
  static SocketAddress loopback_v4(uint16_t port);

  uint16_t port() const;
  /// The same textual form parse() accepts.
  std::string to_string() const;

  const sockaddr* raw() const { return reinterpret_cast<const sockaddr*>(&storage_); }
  socklen_t raw_length() const { return length_; }
  int family() const { return storage_.ss_family; }

 private:
  sockaddr_storage storage_{};
  socklen_t length_ = 0;
};

/// Resolves "host:port" text (a name or a literal address, IPv6 literals in
/// brackets) into addresses in the resolver's order. A text without a port or
/// with a bad port fails with "invalid socket address"; a resolver failure with
/// "failed to lookup address information: <resolver text>". An empty list is a
/// success: callers report it with their own text.
Result<std::vector<SocketAddress>> resolve_socket_addresses(std::string_view host_and_port);

class TcpStream {
 public:
  TcpStream() = default;  // closed
  ~TcpStream();
  TcpStream(TcpStream&& other) noexcept;
  TcpStream& operator=(TcpStream&& other) noexcept;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  /// Opens a connection, giving up after connect_timeout ("connection timed out").
  /// A zero time-out is refused with "cannot set a 0 duration timeout".
  static Result<TcpStream> connect(const SocketAddress& address, std::chrono::milliseconds connect_timeout);

  /// Time-outs of single receive and send calls; none means wait forever.
  /// A zero duration is refused with "cannot set a 0 duration timeout".
  Result<void> set_read_timeout(std::optional<std::chrono::milliseconds> timeout);
  Result<void> set_write_timeout(std::optional<std::chrono::milliseconds> timeout);
  Result<void> set_nodelay(bool on);
  /// Turns keep-alive on with the idle time before the first probe and the
  /// interval between probes (whole seconds, at least 1).
  Result<void> set_keepalive(std::chrono::seconds idle, std::chrono::seconds interval);

  /// One receive call of at most buffer.size() bytes; 0 means the peer closed.
  Result<size_t> read_some(std::span<uint8_t> buffer);
  /// Fills buffer by repeated receives. Answers how many bytes arrived: less
  /// than buffer.size() only when the peer closed the connection first.
  Result<size_t> read_exact(std::span<uint8_t> buffer);
  /// Sends every byte (one complete write, repeated on partial sends).
  Result<void> write_all(std::span<const uint8_t> bytes);

  /// Closes this handle and opens a fresh connection to the address connect()
  /// was given, with the same connect time-out, read and write time-outs and
  /// no-delay. A stream that connect() did not make fails with the closed
  /// stream's text.
  Result<void> reopen();

  /// A second handle to the same socket (shares options and the connection).
  Result<TcpStream> try_clone() const;

  /// Closes this handle. Other handles from try_clone stay open.
  void close();
  bool is_open() const { return fd_ >= 0; }

  Result<SocketAddress> local_address() const;
  Result<SocketAddress> peer_address() const;

 private:
  explicit TcpStream(int fd) : fd_(fd) {}
  int fd_ = -1;

  // What reopen() needs; set by connect() and the option setters.
  std::optional<SocketAddress> address_;
  std::chrono::milliseconds connect_timeout_{0};
  std::optional<std::chrono::milliseconds> read_timeout_;
  std::optional<std::chrono::milliseconds> write_timeout_;
  bool nodelay_ = false;
};

/// Whether a failed read or write ran into its time-out rather than a fault.
bool is_timeout(const AppError& error);

}  // namespace brimvale
