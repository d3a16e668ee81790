// libFuzzer target: register-map JSON text through the parser, and every
// parsed sensor through both decoders over a small block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "serial/register_map.h"

using namespace brimvale;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto map = deserialize_register_map(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!map.ok()) {
    if (map.error().message().empty()) std::abort();
    return 0;
  }
  const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint16_t registers[4] = {1, 2, 3, 4};
  std::visit(
      [&](const auto& m) {
        for (const auto& [key, sensor] : m.sensors) {
          (void)decode_s7_sensor(block, sensor);
          (void)decode_modbus_sensor(registers, sensor, 2);
        }
      },
      *map);
  return 0;
}
