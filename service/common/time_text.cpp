/*
 * Reads the system clock as UTC text or as whole Unix seconds.
 */
#include "common/time_text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace brimvale::cloud {

std::string now_iso() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  // Keeps the part below a second: 1700000000123 ms gives 123. Printing it with three fixed digits
  // keeps text order equal to time order.
  auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

std::int64_t now_unix_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace brimvale::cloud
