// libFuzzer target: any bytes as a roast-log file's content, read as a ZIP
// archive (the input is given the "PK" start when it lacks one) and then
// converted and parsed. No crash, no hang, no output beyond the size cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "alog/alog_reader.h"
#include "alog/deflate64.h"
#include "alog/zip_entry_reader.h"

using namespace brimvale;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string content(reinterpret_cast<const char*>(data), size);
  if (content.rfind("PK", 0) != 0) content.insert(0, "PK");
  const auto text = read_alog_text(content);
  if (text.ok() && text.value().size() > kMaxZipEntryBytes) std::abort();
  const auto inflated = inflate_deflate64(std::string_view(reinterpret_cast<const char*>(data), size), 1 << 20);
  if (inflated.ok() && inflated.value().size() > (1u << 20)) std::abort();
  return 0;
}
