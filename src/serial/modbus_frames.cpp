/*
 * Builds the fixed 12-byte request frames and checks reply bytes against the request that caused
 * them. All builders share one layout function, and the checks take function code and register
 * count back out of the request array, so no separate record of the request is needed. A read
 * reply is handled in two steps: its head is checked to learn the data length, then the data is
 * decoded. Nothing is kept between calls.
 */
#include "serial/modbus_frames.h"

#include <algorithm>

#include "core/text_format.h"

namespace brimvale {
namespace {

// Transaction 1, unit 1, function 3, address 100 and value 10 give 00 01 00 00 00 06 01 03 00 64
// 00 0A.
ModbusRequest build_request(uint16_t tid, uint8_t unit_id, uint8_t function_code, uint16_t address,
                            uint16_t value) {
  return {static_cast<uint8_t>(tid >> 8),     static_cast<uint8_t>(tid),
          0x00,                               0x00,
          0x00,                               0x06,
          unit_id,                            function_code,
          static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
          static_cast<uint8_t>(value >> 8),   static_cast<uint8_t>(value)};
}

// Needs at + 1 to be inside the span, which the callers ensure. Bytes 01 2C give 300.
uint16_t be16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

}  // namespace

ModbusRequest build_read_registers_request(uint16_t tid, uint8_t unit_id, uint8_t function_code, uint16_t start,
                                           uint16_t count) {
  return build_request(tid, unit_id, function_code, start, count);
}

ModbusRequest build_write_single_coil_request(uint16_t tid, uint8_t unit_id, uint16_t address, bool value) {
  return build_request(tid, unit_id, kModbusWriteSingleCoil, address, value ? 0xFF00 : 0x0000);
}

ModbusRequest build_write_single_register_request(uint16_t tid, uint8_t unit_id, uint16_t address, uint16_t value) {
  return build_request(tid, unit_id, kModbusWriteSingleRegister, address, value);
}

const char* modbus_exception_text(uint8_t code) {
  switch (code) {
    case 1: return "Illegal Function";
    case 2: return "Illegal Data Address";
    case 3: return "Illegal Data Value";
    case 4: return "Server Device Failure";
    case 5: return "Acknowledge";
    case 6: return "Server Device Busy";
    default: return "Unknown";
  }
}

uint16_t modbus_reply_tid(std::span<const uint8_t> reply) { return be16(reply, 0); }

std::string modbus_tid_mismatch(uint16_t sent, uint16_t got) {
  return "Modbus: transaction id mismatch (sent " + std::to_string(sent) + ", got " + std::to_string(got) + ")";
}

// The exception bit is tested first, because 0x83 would otherwise fail as a wrong function in
// answer to 3. It also settles what the last byte means: 83 02 is exception code 2, "Illegal Data
// Address", while 03 02 announces two data bytes.
Result<size_t> check_read_reply_head(const ModbusRequest& request, std::span<const uint8_t, 9> head) {
  const uint8_t function = head[7];
  if (function & 0x80) {
    return AppError::serial("Modbus exception: function=" + hex_byte(function) + " code=" + hex_byte(head[8]) + " (" +
                            modbus_exception_text(head[8]) + ")");
  }
  if (function != request[7]) {
    return AppError::serial("Modbus: expected function " + hex_byte(request[7]) + ", got " + hex_byte(function));
  }
  const uint8_t byte_count = head[8];
  // Bytes 10 and 11 of the request hold the register count, so ten registers must be answered by
  // 20 bytes. A count of zero is refused whatever was asked.
  const auto expected = static_cast<uint16_t>(be16(request, 10) * 2);
  if (byte_count == 0 || byte_count != expected) {
    return AppError::serial("Modbus: unexpected byte count " + std::to_string(byte_count) + " (expected " +
                            std::to_string(expected) + ")");
  }
  return size_t{byte_count};
}

// An odd last byte is ignored, since the size is halved rounding down.
std::vector<uint16_t> decode_register_values(std::span<const uint8_t> data) {
  std::vector<uint16_t> values(data.size() / 2);
  for (size_t i = 0; i < values.size(); ++i) values[i] = be16(data, 2 * i);
  return values;
}

const char* modbus_write_name(ModbusWriteKind kind) { return kind == ModbusWriteKind::Coil ? "coil" : "register"; }

Result<void> check_write_reply(ModbusWriteKind kind, const ModbusRequest& request, std::span<const uint8_t> reply) {
  const std::string name = modbus_write_name(kind);
  // The size test must come first: byte 8 is read for the exception code.
  if (reply.size() >= 9 && (reply[7] & 0x80)) {
    return AppError::serial("Modbus write " + name + " exception: code=" + hex_byte(reply[8]));
  }
  // A write succeeded only when the device echoes what it was asked to do.
  const bool echo = reply.size() == kModbusRequestLength && be16(reply, 0) == be16(request, 0) &&
                    std::equal(request.begin() + 7, request.end(), reply.begin() + 7);
  if (!echo) {
    std::string_view bytes(reinterpret_cast<const char*>(reply.data()), reply.size());
    return AppError::serial("Modbus write " + name + " response is not an echo of the request: " + hex_bytes(bytes));
  }
  return {};
}

}  // namespace brimvale
