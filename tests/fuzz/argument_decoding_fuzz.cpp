// libFuzzer target: any bytes the page could send as a call's arguments,
// through every argument and record reader. Aborts when a reader fails with a
// text in no known form; crashes and sanitizer reports speak for themselves.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "unit/ipc/decoding_property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto args = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return 0;  // not JSON: the transport refuses it before any reader
  if (const auto problem = brimvale::find_unclear_decoding_text(args)) {
    std::fprintf(stderr, "unclear decoding text: %s\n", problem->c_str());
    std::abort();
  }
  return 0;
}
