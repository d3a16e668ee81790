// Session ids and time texts from a clock reading.

#include <gtest/gtest.h>

#include "db/session_text.h"

namespace brimvale {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

// The sum is exact in nanoseconds; the cast is needed because the clock's own tick differs between
// platforms.
system_clock::time_point at(std::int64_t s, std::int64_t ns) {
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(seconds{s} + nanoseconds{ns}));
}

TEST(SessionTextTest, IdAndTimeFromOneReading) {
  struct Case {
    std::int64_t seconds;
    std::int64_t nanos;
    const char* id;
    const char* time;
  };
  // The first id group is the seconds in hex without padding: 0 gives "0" and 9223372036 gives the
  // nine digits 225c17d04, so ids vary in length. The last row is the largest time a signed 64-bit
  // count of nanoseconds holds.
  const Case cases[] = {
      {1741944413, 589793200, "67d3f65d-024d-47b0-b278-0000067ee9b0", "2025-03-14T09:26:53Z"},
      {0, 0, "0-0000-4000-8000-000000000000", "1970-01-01T00:00:00Z"},
      {951868799, 999999999, "38bc5d7f-03e7-49ff-b9ac-000060c6ffff", "2000-02-29T23:59:59Z"},
      {9223372036, 854775807, "225c17d04-0356-47ff-af2d-0000ffffffff", "2262-04-11T23:47:16Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto reading = epoch_reading(at(c.seconds, c.nanos));
    // Fatal, because the optional is dereferenced below.
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->seconds, c.seconds);
    EXPECT_EQ(reading->nanos, c.nanos);
    EXPECT_EQ(session_id(*reading), c.id);
    EXPECT_EQ(session_time_text(*reading), c.time);
  }
}

TEST(SessionTextTest, ReadingBeforeTheEpochIsRefused) {
  // The epoch itself is accepted above; one nanosecond earlier is not.
  EXPECT_FALSE(epoch_reading(at(0, -1)).has_value());
  EXPECT_FALSE(epoch_reading(at(-86400, 0)).has_value());
}

}  // namespace
}  // namespace brimvale
