/*
 * Carries out one Modbus request at a time over a TCP stream: reopen the stream if an earlier
 * fault closed it, send the frame, then read and check the reply. The transaction id ties a reply
 * to its request. Reads that time out before any byte arrives are counted, and that count decides
 * which older ids a later read may skip. Faults that lose the frame boundary go through
 * fail_and_close, so the next request starts on a new connection.
 */
#include "serial/modbus_client.h"

#include <algorithm>
#include <array>
#include <string>

namespace brimvale {

Result<ModbusTcpClient> ModbusTcpClient::connect(const SocketAddress& address,
                                                 std::chrono::milliseconds connect_timeout,
                                                 std::chrono::milliseconds io_timeout, uint8_t unit_id) {
  auto stream = TcpStream::connect(address, connect_timeout);
  if (!stream) return std::move(stream).error();
  (void)stream->set_read_timeout(io_timeout);
  (void)stream->set_write_timeout(io_timeout);
  (void)stream->set_nodelay(true);
  return ModbusTcpClient(std::move(stream).value(), unit_id);
}

// Hands the error back so that a caller can close the stream and return in one expression. The
// object stays usable, because reopen_if_closed connects again on the next request.
AppError ModbusTcpClient::fail_and_close(AppError error) {
  // Unread reply bytes would otherwise be taken for the next request's reply.
  stream_.close();
  return error;
}

Result<void> ModbusTcpClient::reopen_if_closed() {
  if (stream_.is_open()) return {};
  // Late replies belong to the old connection, so none can arrive on the new one. The transaction
  // id is not reset and goes on counting.
  unanswered_ = 0;
  if (auto reopened = stream_.reopen(); !reopened) {
    return AppError::serial("Modbus reconnect failed: " + reopened.error().message());
  }
  return {};
}

// The 16-bit subtraction keeps the age right across the wrap: with tid_ 2, a reply carrying 65535
// has age 3 and counts as late only if at least three requests are unanswered. Age 0 is the
// current request and is not late.
bool ModbusTcpClient::is_late_reply(uint16_t reply_tid) const {
  const uint16_t age = static_cast<uint16_t>(tid_ - reply_tid);
  return age >= 1 && age <= unanswered_;
}

Result<std::vector<uint16_t>> ModbusTcpClient::read_registers(uint8_t function_code, uint16_t start,
                                                              uint16_t count) {
  if (auto opened = reopen_if_closed(); !opened) return std::move(opened).error();
  const ModbusRequest request = build_read_registers_request(++tid_, unit_id_, function_code, start, count);
  if (auto sent = stream_.write_all(request); !sent) {
    return fail_and_close(AppError::serial("Modbus write failed: " + sent.error().message()));
  }
  // A reply is the 9-byte head and 2 * count data bytes (the byte count is one
  // byte: at most 255). Receives never ask for more than that, so a whole
  // reply usually arrives in one call and little of a later frame is taken.
  std::array<uint8_t, kModbusReplyHeaderLength + 255> reply{};
  // Ten registers give 9 + 20 = 29 bytes; the array size is the upper limit.
  const size_t expected = std::min(reply.size(), kModbusReplyHeaderLength + size_t{count} * 2);
  size_t got = 0;
  for (;;) {
    while (got < kModbusReplyHeaderLength) {
      auto n = stream_.read_some(std::span<uint8_t>(reply).subspan(got, expected - got));
      if (!n) {
        // A time-out with no byte held is the one receive error that keeps the stream open. Once
        // part of a frame has been taken, the rest could arrive later and be read as a new head.
        AppError error = AppError::serial("Modbus read header failed: " + n.error().message());
        if (got > 0 || !is_timeout(n.error())) return fail_and_close(std::move(error));
        // Nothing of a reply came: the stream is still at a frame boundary.
        ++unanswered_;
        return error;
      }
      // Zero bytes means the peer closed the connection; the length test below reports how much
      // had come.
      if (*n == 0) break;
      got += *n;
    }
    if (got < kModbusReplyHeaderLength) {
      return fail_and_close(AppError::serial("Modbus response too short: " + std::to_string(got) +
                                             " bytes (expected >= 9)"));
    }
    const uint16_t reply_tid = modbus_reply_tid(reply);
    if (reply_tid == tid_) break;
    // The MBAP length counts the unit id and the PDU: 3 to 254 bytes.
    const size_t frame_length = 6 + (size_t{reply[4]} << 8 | reply[5]);
    // The lower limit ensures that the 9 bytes already read lie inside this frame; the upper limit
    // keeps the remainder within the rest buffer.
    if (!is_late_reply(reply_tid) || frame_length < kModbusReplyHeaderLength || frame_length > 260) {
      return fail_and_close(AppError::serial(modbus_tid_mismatch(tid_, reply_tid)));
    }
    // A late reply to a request that timed out: skip it whole.
    --unanswered_;
    // The receive may have run into the next frame. With 29 bytes held and a 9-byte late exception
    // reply, the 20 bytes after it move to the front and the loop goes on with them. Copying
    // forwards is correct here because the target lies before the source.
    if (got >= frame_length) {
      std::copy(reply.begin() + frame_length, reply.begin() + got, reply.begin());
      got -= frame_length;
    } else {
      // The tail of the late frame is still to come. It is read and dropped, so the next head
      // starts at the first byte of reply.
      std::array<uint8_t, 260> rest{};
      auto skipped = stream_.read_exact(std::span<uint8_t>(rest).first(frame_length - got));
      if (!skipped || *skipped < frame_length - got) {
        return fail_and_close(AppError::serial(modbus_tid_mismatch(tid_, reply_tid)));
      }
      got = 0;
    }
  }
  const auto head = std::span<const uint8_t>(reply).first<kModbusReplyHeaderLength>();
  auto data_length = check_read_reply_head(request, head);
  if (!data_length) {
    // An exception reply is complete at 9 bytes; anything else leaves the
    // stream at an unknown place.
    if (head[7] & 0x80) return std::move(data_length).error();
    return fail_and_close(std::move(data_length).error());
  }
  // The head check has confirmed the byte count as twice the requested count, and receives stopped
  // at expected, so total - got cannot go below zero for the counts callers pass.
  const size_t total = kModbusReplyHeaderLength + *data_length;  // == expected
  auto filled = stream_.read_exact(std::span<uint8_t>(reply).subspan(got, total - got));
  if (!filled) return fail_and_close(AppError::serial("Modbus read data failed: " + filled.error().message()));
  if (got + *filled < total) return fail_and_close(AppError::serial("Modbus: connection closed during read"));
  return decode_register_values(std::span<const uint8_t>(reply).subspan(kModbusReplyHeaderLength, *data_length));
}

Result<void> ModbusTcpClient::write_single_coil(uint16_t address, bool value) {
  return write(ModbusWriteKind::Coil, build_write_single_coil_request(++tid_, unit_id_, address, value));
}

// The cast keeps the bit pattern: -1 is sent as FF FF.
Result<void> ModbusTcpClient::write_single_register(uint16_t address, int16_t value) {
  return write(ModbusWriteKind::Register,
               build_write_single_register_request(++tid_, unit_id_, address, static_cast<uint16_t>(value)));
}

// The request arrives with its transaction id already taken, so a failed reconnect uses up an id
// here, whereas read_registers reconnects before taking one.
Result<void> ModbusTcpClient::write(ModbusWriteKind kind, const ModbusRequest& request) {
  const std::string name = modbus_write_name(kind);
  if (auto opened = reopen_if_closed(); !opened) return std::move(opened).error();
  if (auto sent = stream_.write_all(request); !sent) {
    return fail_and_close(AppError::serial("Modbus write " + name + " failed: " + sent.error().message()));
  }
  // An exception reply ends after 9 bytes, an echo after 12.
  std::array<uint8_t, kModbusRequestLength> reply{};
  // Asking for 12 bytes at once would leave an exception reply waiting for three bytes that never
  // come. The high bit of the function byte tells whether to read on.
  auto got = stream_.read_exact(std::span<uint8_t>(reply).first(kModbusReplyHeaderLength));
  size_t length = got ? *got : 0;
  if (got && length == kModbusReplyHeaderLength && !(reply[7] & 0x80)) {
    got = stream_.read_exact(std::span<uint8_t>(reply).subspan(kModbusReplyHeaderLength));
    if (got) length += *got;
  }
  if (!got) return fail_and_close(AppError::serial("Modbus write " + name + " response failed: " + got.error().message()));
  const bool exception = length == kModbusReplyHeaderLength && (reply[7] & 0x80);
  if (length < kModbusRequestLength && !exception) {
    return fail_and_close(AppError::serial("Modbus write " + name + " response too short: " + std::to_string(length) +
                                           " bytes (expected 12)"));
  }
  // Tested before the echo check, which would otherwise report a foreign id as a reply that is not
  // an echo.
  if (modbus_reply_tid(reply) != tid_) return fail_and_close(AppError::serial(modbus_tid_mismatch(tid_, modbus_reply_tid(reply))));
  auto checked = check_write_reply(kind, request, std::span<const uint8_t>(reply).first(length));
  // An exception refuses the write but ends on a frame boundary, so only other mismatches close
  // the stream.
  if (!checked && !exception) return fail_and_close(std::move(checked).error());
  return checked;
}

}  // namespace brimvale
