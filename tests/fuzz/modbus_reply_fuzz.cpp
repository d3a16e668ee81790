// libFuzzer target: Modbus replies through the client's reply checks.
// Bytes 0-4 shape the request (function, count, write kind and value), the
// rest is the reply as received.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "serial/modbus_frames.h"

using namespace brimvale;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t function = data[0] % 2 ? 3 : 4;
  // Taken high byte first, so bytes 0x01 0x02 give 258.
  const auto count = static_cast<uint16_t>(data[1] << 8 | data[2]);
  const bool coil = data[3] % 2;
  const uint16_t value = static_cast<uint16_t>(data[4] << 8 | data[3]);
  std::span<const uint8_t> reply(data + 5, size - 5);

  const ModbusRequest read = build_read_registers_request(1, 1, function, 0, count);
  // The head check takes a fixed span of nine bytes, and first<9>() on a shorter reply would be
  // undefined.
  if (reply.size() >= 9) {
    auto length = check_read_reply_head(read, reply.first<9>());
    // An accepted length is non-zero and equals count * 2 cut to 16 bits: 10 must give 20, and
    // 40000 gives 80000 - 65536 = 14464.
    if (length.ok() && (*length == 0 || *length != size_t(uint16_t(count * 2)))) std::abort();
    // The head can announce more bytes than arrived, so the length is clamped to keep subspan
    // inside the reply.
    if (length.ok()) (void)decode_register_values(reply.subspan(9, std::min(*length, reply.size() - 9)));
    (void)modbus_reply_tid(reply);
  }
  const ModbusRequest write = coil ? build_write_single_coil_request(1, 1, 0, value & 1)
                                   : build_write_single_register_request(1, 1, 0, value);
  auto checked = check_write_reply(coil ? ModbusWriteKind::Coil : ModbusWriteKind::Register, write, reply);
  // Only a reply of exactly the request's length may pass.
  if (checked.ok() && reply.size() != kModbusRequestLength) std::abort();
  return 0;
}
