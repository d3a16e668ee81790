#pragma once
/// ModbusTcpClient: a blocking Modbus TCP master for function codes 3 and 4
/// (read registers), 5 (write single coil) and 6 (write single register).
///
/// Invariants:
///  (1) tid starts at 0 and is incremented before every request (65535 wraps
///      to 0), also when the request then fails; the first request carries 1.
///  (2) A reply is read exactly as long as its frame (header, then its data),
///      however the bytes are split over TCP segments, and must carry the
///      request's transaction id.
///  (3) A request that gets no reply within the read time-out fails alone:
///      the stream stays open, and a late reply to it (a transaction id of one
///      of the unanswered requests) is skipped by a later request.
///  (4) After a fault that leaves the stream at an unknown place (send or
///      receive failure, peer closed, a time-out inside a frame, short reply,
///      a transaction id no request is waiting for, wrong function, wrong byte
///      count, a write reply that is not an echo) the stream is closed:
///      is_open() turns false and the next request reconnects first.
///      No request ever answers registers of another request.
///  (5) A complete exception reply leaves the stream open and in step.
///
/// Every failure is AppError::serial with the protocol's texts. One thread
/// uses a client at a time; dropping it closes the stream.

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/result.h"
#include "serial/modbus_frames.h"
#include "serial/tcp_stream.h"

namespace brimvale {

class ModbusTcpClient {
 public:
  /// Wraps an already connected stream; callers set its time-outs.
  ModbusTcpClient(TcpStream stream, uint8_t unit_id) : stream_(std::move(stream)), unit_id_(unit_id) {}

  /// Opens a TCP connection (connect_timeout), sets read and write time-outs
  /// of io_timeout and turns no-delay on (failures to set them are ignored). A failure's
  /// message() is the system's text alone; callers put it into their own text
  /// ("Modbus TCP connect to {} failed: {}").
  static Result<ModbusTcpClient> connect(const SocketAddress& address, std::chrono::milliseconds connect_timeout,
                                         std::chrono::milliseconds io_timeout, uint8_t unit_id);

  /// `count` registers from `start` with the given function code (callers
  /// pass 3 or 4 and at most 125), in address order.
  Result<std::vector<uint16_t>> read_registers(uint8_t function_code, uint16_t start, uint16_t count);
  Result<void> write_single_coil(uint16_t address, bool value);
  /// A signed value travels in two's complement.
  Result<void> write_single_register(uint16_t address, int16_t value);

  uint8_t unit_id() const { return unit_id_; }
  void set_unit_id(uint8_t unit_id) { unit_id_ = unit_id; }
  /// Transaction id of the latest request (0 before the first).
  uint16_t tid() const { return tid_; }
  bool is_open() const { return stream_.is_open(); }
  TcpStream& stream() { return stream_; }

 private:
  Result<void> write(ModbusWriteKind kind, const ModbusRequest& request);
  Result<void> reopen_if_closed();
  bool is_late_reply(uint16_t reply_tid) const;
  AppError fail_and_close(AppError error);

  TcpStream stream_;
  uint16_t tid_ = 0;
  uint8_t unit_id_ = 1;
  // Requests on this stream that timed out before any reply byte came.
  uint16_t unanswered_ = 0;
};

}  // namespace brimvale
