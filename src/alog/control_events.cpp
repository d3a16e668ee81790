/*
 * Turns the parallel lists of special events into control events with a time, a control name and a
 * decoded value. read_control_events passes over the entries twice: the first pass only writes
 * diagnostics, the second counts types and builds the events, after which the type distribution is
 * written. An entry with an unknown type or an index beyond the time axis gives no event but is
 * still counted.
 */
#include "alog/control_events.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "alog/diagnostics.h"
#include "alog/log_values.h"

namespace brimvale {

namespace {

// Stands in for a missing or unusable type. It lies outside 0 to 3, so such an entry gets no name
// and makes no event, yet shows up in the distribution as 99.
constexpr std::uint64_t kNoType = 99;

const char* special_event_name(std::uint64_t type) {
  switch (type) {
    case 0: return "damper";
    case 1: return "drum";
    case 2: return "air_set";
    case 3: return "power";
    default: return nullptr;
  }
}

// Wording for the diagnostics; unlike special_event_name it has a text for unknown types too.
const char* special_event_label(std::uint64_t type) {
  switch (type) {
    case 0: return "damper";
    case 1: return "drum";
    case 2: return "fan(airflow)";
    case 3: return "power";
    default: return "unknown";
  }
}

// A non-negative integer (not 2.0), else the fallback.
std::uint64_t unsigned_or(const nlohmann::json& v, std::uint64_t fallback) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return fallback;
}

std::string fixed(double v, int decimals) {
  // NaN and infinity are spelled here so that the text does not depend on the C library.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[400];  // the largest double has 309 integer digits
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

// For example 8.5 gives 75, 1 gives 0 and 0 gives -10.
double decode_control_value(double encoded) { return std::round((encoded - 1.0) * 10.0); }

std::vector<ControlEvent> read_control_events(const nlohmann::json& log) {
  std::vector<ControlEvent> events;
  const nlohmann::json* indices = list_member(log, "specialevents");
  const nlohmann::json* types = list_member(log, "specialeventstype");
  const nlohmann::json* values = list_member(log, "specialeventsvalue");
  if (indices == nullptr || types == nullptr || values == nullptr) return events;
  // An absent time axis is treated as an empty one: no index falls inside it, so entries are
  // dumped and counted but make no event.
  static const nlohmann::json kEmptyList = nlohmann::json::array();
  const nlohmann::json* timex = list_member(log, "timex");
  if (timex == nullptr) timex = &kEmptyList;

  // Entries beyond the shortest list have no complete triple and are ignored.
  const std::size_t n = std::min({indices->size(), types->size(), values->size()});
  // An unusable index reads as 0 and so points at the first sample.
  const auto index_at = [&](std::size_t m) { return unsigned_or((*indices)[m], 0); };
  const auto type_at = [&](std::size_t m) { return unsigned_or((*types)[m], kNoType); };

  write_diagnostic("[alog] === specialevents raw dump (first 1s only) ===");
  for (std::size_t m = 0; m < n; ++m) {
    const std::uint64_t index = index_at(m);
    const double raw = number_or((*values)[m], 0.0);
    const double ts = index < timex->size() ? number_or((*timex)[index], 0.0) : -1.0;
    // The first 30 entries are shown whatever their time. Later ones appear only below one second,
    // which includes the -1 given to an index off the axis.
    if (m < 30 || ts < 1.0) {
      write_diagnostic("[alog]   [" + std::to_string(m) + "] type=" + std::to_string(type_at(m)) +
                       " idx=" + std::to_string(index) + " ts=" + fixed(ts, 1) + " raw=" + fixed(raw, 4) +
                       " decoded=" + plain_number(decode_control_value(raw)));
    }
  }
  write_diagnostic("[alog] === end raw dump ===");

  std::map<std::uint64_t, std::size_t> counts;
  for (std::size_t m = 0; m < n; ++m) {
    const std::uint64_t index = index_at(m);
    const std::uint64_t type = type_at(m);
    ++counts[type];
    const nlohmann::json& raw = (*values)[m];
    // -10 is what an encoded 0 decodes to, so this agrees with the dump, which reads a non-number
    // as 0.
    const double value = raw.is_number() ? decode_control_value(raw.get<double>()) : -10.0;
    const char* name = special_event_name(type);
    if (name != nullptr && index < timex->size()) {
      events.push_back({number_or((*timex)[index], 0.0), name, value});
    }
  }

  std::string distribution = "{";
  for (const auto& [type, count] : counts) {
    // A size above 1 means that something already follows the opening brace.
    if (distribution.size() > 1) distribution += ", ";
    distribution += std::to_string(type) + ": " + std::to_string(count);
  }
  distribution += "}";
  write_diagnostic("[alog] specialevents type distribution: " + distribution + ", total: " + std::to_string(n));
  for (const auto& [type, count] : counts) {
    const std::string label = special_event_label(type);
    std::string first_value;
    for (const auto& e : events) {
      if (e.eventType == label) {
        first_value = "first_val=" + plain_number(e.value);
        break;
      }
    }
    write_diagnostic("[alog]   type " + std::to_string(type) + " (" + label + ") → " + std::to_string(count) +
                     " events  " + first_value);
  }
  return events;
}

}  // namespace brimvale
