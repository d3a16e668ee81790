#pragma once
/// Modbus TCP framing as pure byte work (Modbus Messaging on TCP/IP
/// Implementation Guide): the 12-byte requests of function codes 3, 4, 5 and 6
/// and the checks of their replies. Nothing here touches a socket.
///
/// Request (all fields big-endian):
///
///   OFFSET  SIZE  DESCRIPTION
///   0       2     transaction identifier
///   2       2     protocol identifier, 0
///   4       2     length of what follows, 6
///   6       1     unit identifier
///   7       1     function code
///   8       2     address
///   10      2     read: register count; coil: FF 00 on, 00 00 off; register: value
///
/// A read reply is the 7-byte MBAP header, the function code, a byte count and
/// byte-count data bytes; an exception reply is the header, function | 0x80 and
/// the exception code (9 bytes); a write reply echoes the 12-byte request.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace brimvale {

inline constexpr uint8_t kModbusReadHoldingRegisters = 3;
inline constexpr uint8_t kModbusReadInputRegisters = 4;
inline constexpr uint8_t kModbusWriteSingleCoil = 5;
inline constexpr uint8_t kModbusWriteSingleRegister = 6;

/// Header (7) + function (1) + byte count or exception code (1).
inline constexpr size_t kModbusReplyHeaderLength = 9;
inline constexpr size_t kModbusRequestLength = 12;
/// The most registers one read may ask for.
inline constexpr uint16_t kModbusMaxReadRegisters = 125;

using ModbusRequest = std::array<uint8_t, kModbusRequestLength>;

ModbusRequest build_read_registers_request(uint16_t tid, uint8_t unit_id, uint8_t function_code, uint16_t start,
                                           uint16_t count);
ModbusRequest build_write_single_coil_request(uint16_t tid, uint8_t unit_id, uint16_t address, bool value);
ModbusRequest build_write_single_register_request(uint16_t tid, uint8_t unit_id, uint16_t address, uint16_t value);

/// Text of an exception code ("Illegal Data Address"; "Unknown" for others).
const char* modbus_exception_text(uint8_t code);

/// The transaction identifier at bytes 0-1 of a reply.
uint16_t modbus_reply_tid(std::span<const uint8_t> reply);
/// "Modbus: transaction id mismatch (sent {}, got {})".
std::string modbus_tid_mismatch(uint16_t sent, uint16_t got);

/// Checks the 9-byte head of a read reply against its request and answers
/// the number of data bytes that follow. Failures: the exception text
/// "Modbus exception: function=0x{:02X} code=0x{:02X} ({})", the
/// expected-function text and the unexpected-byte-count text.
Result<size_t> check_read_reply_head(const ModbusRequest& request, std::span<const uint8_t, 9> head);

/// Big-endian register pairs into values, in order.
std::vector<uint16_t> decode_register_values(std::span<const uint8_t> data);

enum class ModbusWriteKind { Coil, Register };

/// "coil" or "register", as the write texts name it.
const char* modbus_write_name(ModbusWriteKind kind);

/// Checks a whole write reply (9 bytes for an exception, else 12) against
/// its request: an exception gives "Modbus write {} exception: code=0x{:02X}";
/// anything but an echo of the request's transaction id, function, address
/// and value gives "Modbus write {} response is not an echo of the request: {:02X?}".
Result<void> check_write_reply(ModbusWriteKind kind, const ModbusRequest& request, std::span<const uint8_t> reply);

}  // namespace brimvale
