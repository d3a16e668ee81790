// libFuzzer target for the table API's query-string parser, which reads
// untrusted request lines. Checks that it never crashes and that whatever it
// accepts names columns that could only be identifiers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/query_params.h"

namespace {

bool identifier(std::string_view name) {
  if (name.empty() || name.size() > 63) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto result = brimvale::cloud::parse_table_query(text);
  if (auto* query = std::get_if<brimvale::cloud::TableQuery>(&result)) {
    for (const auto& name : query->select) {
      if (!identifier(name)) std::abort();
    }
    for (const auto& filter : query->filters) {
      if (!identifier(filter.column)) std::abort();
    }
    for (const auto& term : query->order) {
      if (!identifier(term.column)) std::abort();
    }
    if (query->columns) {
      for (const auto& name : *query->columns) {
        if (!identifier(name)) std::abort();
      }
    }
    if ((query->limit && *query->limit < 0) || (query->offset && *query->offset < 0)) std::abort();
  }
  return 0;
}
