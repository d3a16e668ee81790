/*
 * Splits a clock reading into seconds and nanoseconds, then formats that pair as an id or as a UTC
 * time. Equal readings give equal ids.
 */
#include "db/session_text.h"

#include <cstdio>

namespace brimvale {

std::optional<EpochReading> epoch_reading(std::chrono::system_clock::time_point t) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch());
  // Must come before the split: a negative remainder would turn into a huge value in the unsigned
  // nanos.
  if (since.count() < 0) return std::nullopt;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  return EpochReading{seconds.count(), static_cast<std::uint32_t>((since - seconds).count())};
}

std::string session_id(const EpochReading& r) {
  const std::uint64_t total_nanos =
      static_cast<std::uint64_t>(r.seconds) * 1'000'000'000ULL + r.nanos;
  char buf[64];
  // For nanos 589793200 (0x232787b0) the low 12 bits give 7b0; the next 14 give 0x3278, and the
  // 0x8000 bit makes that b278, so this group starts with 8, 9, a or b.
  std::snprintf(buf, sizeof buf, "%llx-%04x-4%03x-%04x-%012llx", static_cast<unsigned long long>(r.seconds),
                static_cast<unsigned>(r.nanos / 1'000'000), static_cast<unsigned>(r.nanos & 0xFFF),
                static_cast<unsigned>(((r.nanos >> 12) & 0x3FFF) | 0x8000),
                static_cast<unsigned long long>(total_nanos & 0xFFFFFFFFULL));
  return buf;
}

std::string session_time_text(const EpochReading& r) {
  using namespace std::chrono;
  const sys_seconds t{seconds{r.seconds}};
  // Midnight of that day; what is left of t is the time of day.
  const auto day = floor<days>(t);
  const year_month_day date{day};
  const hh_mm_ss time{t - day};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()));
  return buf;
}

}  // namespace brimvale
