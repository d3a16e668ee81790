#pragma once
/// S7Client: a blocking S7 communication client over ISO-on-TCP (port 102).
///
/// Uses:
///  1) the connection manager connects with it and hands it to the S7 live reader;
///  2) the probe uses the connect alone;
///  3) the one-shot reads and writes keep a cached client;
///  4) the live reader and the register scanner read blocks and areas.
///
/// Invariants:
///  (1) A client exists only connected: connect() answers it after a COTP
///      confirm and an S7 setup, with pdu_ref() 1 and pdu_size() fixed for life.
///  (2) Every job increments pdu_ref (65535 wraps to 0) and sends the new value;
///      the reply must echo it.
///  (3) A job whose reply does not begin within the read time-out fails
///      alone: the connection stays open, and a late reply to it (a PDU
///      reference of one of the unanswered jobs) is skipped by a later job.
///  (4) After a fault that leaves the stream at an unknown place (send or
///      receive failure, peer closed, a time-out inside a frame, invalid TPKT
///      header, a PDU reference no job is waiting for, no data frame after 3
///      attempts) the connection is closed: is_open() turns false and the
///      next job first connects again with the TSAP pair accepted before.
///      No job ever answers bytes of another job.
///  (5) A well-formed reply that reports a failure (ROSCTR, error class,
///      return code) leaves the connection open and in step.
///
/// Every failure is AppError::serial with the texts of the protocol; one
/// thread uses a client at a time. Dropping it closes the connection without
/// a COTP disconnect.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/result.h"
#include "serial/s7_frames.h"
#include "serial/tcp_stream.h"

namespace brimvale {

class S7Client {
 public:
  S7Client(S7Client&&) noexcept = default;
  S7Client& operator=(S7Client&&) noexcept = default;

  /// Tries the seven TSAP candidates in order on fresh TCP connections (each
  /// limited by connect_timeout), then sets up S7 communication on the first
  /// connection whose COTP request is confirmed. Read and write time-outs are
  /// io_timeout; no-delay is on. Prints the "[s7]" progress lines to stderr.
  /// Fails with "S7 COTP: all TSAP combinations failed. Last error: {}" or the
  /// setup's own text.
  static Result<S7Client> connect(const SocketAddress& address, std::chrono::milliseconds connect_timeout,
                                  std::chrono::milliseconds io_timeout);

  /// `size` bytes of data block `db` from byte `start` (area 0x84). The answer
  /// holds the bytes the controller sent, possibly fewer than asked.
  Result<std::vector<uint8_t>> read_db(uint16_t db, uint16_t start, uint16_t size);
  /// As read_db for any area code; `db` travels unchanged.
  Result<std::vector<uint8_t>> read_area(uint8_t area, uint16_t db, uint16_t start, uint16_t count);
  /// A big-endian signed 16-bit value at byte `start` of data block `db`.
  Result<int16_t> read_db_int(uint16_t db, uint16_t start);

  Result<void> write_db_int(uint16_t db, uint16_t start, int16_t value);
  /// Refuses a bit above 7 before sending: it would address the next byte.
  Result<void> write_db_bool(uint16_t db, uint16_t byte, uint8_t bit, bool value);
  /// The refusal of a bit offset above 7.
  static AppError bit_offset_out_of_range(uint16_t db, uint8_t bit);
  Result<void> write_db_real(uint16_t db, uint16_t start, float value);

  /// Receive time-out of later replies; none waits forever. A failure (a zero
  /// duration, a closed connection) is ignored.
  void set_read_timeout(std::optional<std::chrono::milliseconds> timeout);

  /// A second handle to the same socket, for socket options; or
  /// "Failed to clone TCP stream: {}".
  Result<TcpStream> try_clone() const;

  /// PDU size granted by the controller (240 when its reply gave none usable).
  uint16_t pdu_size() const { return pdu_size_; }
  /// Reference sent with the latest job (1 right after connect).
  uint16_t pdu_ref() const { return pdu_ref_; }
  bool is_open() const { return stream_.is_open(); }

 private:
  S7Client(TcpStream stream, uint16_t pdu_size) : stream_(std::move(stream)), pdu_size_(pdu_size) {}

  // One TCP connection, COTP request and S7 setup with one TSAP pair.
  // `accepted` tells whether the controller confirmed the pair.
  static Result<S7Client> connect_with(const SocketAddress& address, const S7TsapCandidate& candidate,
                                       std::chrono::milliseconds connect_timeout,
                                       std::chrono::milliseconds io_timeout, bool& accepted);
  Result<void> reopen_if_closed();
  bool is_late_reply(uint16_t reply_ref) const;
  Result<std::vector<uint8_t>> run_job(const S7Job& job, std::span<const uint8_t> request);
  Result<std::vector<uint8_t>> read_tpkt_frame(std::string_view context);
  Result<std::vector<uint8_t>> recv_s7_dt(std::string_view context);
  uint16_t next_pdu_ref();

  TcpStream stream_;
  uint16_t pdu_ref_ = 1;
  uint16_t pdu_size_ = kS7DefaultPduSize;
  // Jobs on this connection whose reply did not begin within the time-out.
  uint16_t unanswered_ = 0;
  // How to connect again: the accepted TSAP pair and the time-outs in use.
  SocketAddress address_;
  size_t candidate_ = 0;
  std::chrono::milliseconds connect_timeout_{0};
  std::chrono::milliseconds io_timeout_{0};
  std::optional<std::optional<std::chrono::milliseconds>> read_timeout_;
};

}  // namespace brimvale
