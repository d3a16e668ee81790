#pragma once
// The property every argument decoding keeps, whatever the page sends: no
// crash, and every failure a clear text in one of the known forms. Shared by
// the seeded random test and the libFuzzer target.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace brimvale {

// Runs every record reader on value, and every argument reader on value as
// the call's arguments; the first failure text that is not in a known form,
// with what produced it, or nullopt.
std::optional<std::string> find_unclear_decoding_text(const nlohmann::json& value);

}  // namespace brimvale
