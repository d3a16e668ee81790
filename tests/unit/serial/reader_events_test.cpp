/*
 * Pins the exact JSON text of live data points and status messages, including key order, number
 * format and what unset or non-finite fields turn into.
 */
#include "serial/live_events.h"

#include <limits>

#include <gtest/gtest.h>

namespace brimvale {
namespace {

TEST(LiveEvents, NonFiniteValuesAreNullAndEmptyBlocksListStays) {
  RoastingDataPoint p;
  p.sessionId = "live";
  p.timestamp = 1.5;
  // JSON can't express NaN or infinity, so both come out as null, just like the channels left
  // unset here.
  p.bt = std::numeric_limits<double>::quiet_NaN();
  p.et = 210.25;
  p.ror = std::numeric_limits<double>::infinity();
  p.airRor = 0.0;
  // A list that was set but is empty must print as [], because a point without a list drops the
  // key.
  p.dbBlocks = std::vector<ReadDbResult>{};
  EXPECT_EQ(serialize_roasting_data(p),
            R"({"sessionId":"live","timestamp":1.5,"bt":null,"et":210.25,"ror":null,"airRor":0.0,)"
            R"("power":null,"airflow":null,"drumSpeed":null,"pressure":null,"dbBlocks":[]})");
}

TEST(LiveEvents, BlockWithFailedReadsAndNaNSensor) {
  RoastingDataPoint p;
  p.sessionId = "live";
  // A block that could not be read keeps its defaults except for the number, and still appears in
  // its place.
  ReadDbResult failed;
  failed.dbNumber = 7;
  ReadDbResult ok;
  ok.dbNumber = 9;
  ok.rawHex = raw_hex_text({0x00, 0x0A, 0xFF});
  ok.byteCount = 3;
  ok.parsed = {{"bean", std::numeric_limits<double>::quiet_NaN()}};
  p.dbBlocks = std::vector<ReadDbResult>{failed, ok};
  const std::string json = serialize_roasting_data(p);
  EXPECT_NE(json.find(R"("dbBlocks":[{"dbNumber":7,"rawHex":"","byteCount":0,"parsed":{}},)"
                      R"({"dbNumber":9,"rawHex":"00 0A FF","byteCount":3,"parsed":{"bean":null}}])"),
            std::string::npos)
      << json;
}

TEST(LiveEvents, StatusKeysAreSorted) {
  EXPECT_EQ(roasting_status_payload("replay_complete", "Replay finished"),
            R"({"message":"Replay finished","status":"replay_complete"})");
  EXPECT_EQ(raw_hex_text({}), "");
}

}  // namespace
}  // namespace brimvale
