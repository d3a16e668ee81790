// The rule table of the starting-profile recommendation and its JSON form.

#include <gtest/gtest.h>

#include "ai/inference_engine.h"
#include "ai/profile_recommendation.h"

namespace brimvale {
namespace {

// Moisture, capacity and charge weight are fixed, so the tests vary only the level, origin and
// process.
AiRecommendRequest request_for(std::string level, std::string origin = "Ethiopia", std::string process = "washed") {
  AiRecommendRequest r;
  r.bean.origin = std::move(origin);
  r.bean.process = std::move(process);
  r.bean.moisture = 11.0;
  r.roaster.capacity = 1.0;
  r.targetLevel = std::move(level);
  r.chargeWeight = 500;
  return r;
}

// The times in each row hang together: drying ends at 5/12 of the total, the next phase at 3/4,
// and development is the last quarter. For light, 660 s gives 275, 495 and 165. The points lie 30
// s apart with both ends included, so there are 660 / 30 + 1 = 23. A changed total therefore needs
// all the other columns changed too.
TEST(InferenceEngineTest, RuleTable) {
  struct Row {
    const char* level;
    double charge, first_crack, drop;
    std::uint32_t total, drying, mailard, development;
    std::size_t points;
  };
  const Row rows[] = {
      {"light", 185, 195, 205, 660, 275, 495, 165, 23},
      {"medium-light", 190, 200, 210, 720, 300, 540, 180, 25},
      {"medium", 195, 205, 215, 780, 325, 585, 195, 27},
      {"medium-dark", 200, 208, 220, 840, 350, 630, 210, 29},
      {"dark", 205, 210, 228, 900, 375, 675, 225, 31},
      // Anything else, capitals included, is the medium row.
      {"Medium-Dark", 195, 205, 215, 780, 325, 585, 195, 27},
      {"DARK", 195, 205, 215, 780, 325, 585, 195, 27},
      {"", 195, 205, 215, 780, 325, 585, 195, 27},
  };
  const InferenceEngine engine;
  for (const auto& row : rows) {
    // Names the level in a failure message, since all rows share the same checks.
    SCOPED_TRACE(row.level);
    const auto r = engine.recommend(request_for(row.level));
    EXPECT_EQ(r.profile.chargeTemp, row.charge);
    EXPECT_EQ(r.profile.turningPointTemp, 95.0);
    EXPECT_EQ(r.profile.firstCrackTemp, row.first_crack);
    EXPECT_EQ(r.profile.dropTemp, row.drop);
    EXPECT_EQ(r.profile.totalTime, row.total);
    EXPECT_EQ(r.profile.dryingPhaseEnd, row.drying);
    EXPECT_EQ(r.profile.mailardPhaseEnd, row.mailard);
    EXPECT_EQ(r.profile.developmentTime, row.development);
    EXPECT_EQ(r.confidence, 0.6);
    // Must stop the test on a mismatch, because the loop below indexes up to row.points.
    ASSERT_EQ(r.profile.curvePoints.size(), row.points);
    for (std::size_t i = 0; i < row.points; ++i) {
      const auto& p = r.profile.curvePoints[i];
      // The index gives the time: point 0 is at 0 s and point 4 at 120 s.
      EXPECT_EQ(p.timestamp, 30 * i);
      EXPECT_FALSE(p.targetRor || p.power || p.airflow);
    }
    EXPECT_EQ(r.profile.curvePoints.front().targetBt, row.charge);
    EXPECT_EQ(r.profile.curvePoints.back().targetBt, row.drop);
  }
}

// The values follow two straight lines that meet at 95 degrees after a sixth of the total time.
// For medium that is 780 / 6 = 130 s: the curve falls 100 degrees in 130 s, so 30 s gives 195 -
// 23.08 = 171.92. It then climbs 120 degrees in the remaining 650 s, so 150 s gives 95 + 20 * 120
// / 650 = 98.69. The first crack temperature does not bend the curve.
TEST(InferenceEngineTest, CurveValuesAreExact) {
  const InferenceEngine engine;
  auto bt = [&](const char* level) {
    std::vector<double> values;
    for (const auto& p : engine.recommend(request_for(level)).profile.curvePoints) values.push_back(p.targetBt);
    return values;
  };
  const auto medium = bt("medium");
  const std::vector<double> medium_start = {195.0, 171.92307692307693, 148.84615384615384, 125.76923076923077,
                                            102.6923076923077, 98.6923076923077, 104.23076923076923};
  // Compares doubles for equality, so reordering the engine's arithmetic can fail here through a
  // change in the last digit alone.
  EXPECT_EQ(std::vector<double>(medium.begin(), medium.begin() + 7), medium_start);
  const auto light = bt("light");
  const std::vector<double> light_start = {185.0, 160.45454545454547, 135.9090909090909, 111.36363636363636,
                                           97.0, 103.0, 109.0};
  EXPECT_EQ(std::vector<double>(light.begin(), light.begin() + 7), light_start);
  const auto dark = bt("dark");
  EXPECT_EQ(dark[5], 95.0);  // the turning point at 150 s
  // Point 30 is at 900 s, the end of the dark roast.
  EXPECT_EQ(dark[30], 228.0);
  EXPECT_EQ(bt("medium-light")[4], 95.0);
}

// Origin, process and level go into the text unchanged. "DARK" is named although the medium row
// supplies its numbers, and empty fields leave their surrounding spaces behind, which is why the
// second text has three spaces before "bean". The escaped bytes are the UTF-8 form of a long dash.
TEST(InferenceEngineTest, ReasoningNamesTheRequestAsReceived) {
  const InferenceEngine engine;
  EXPECT_EQ(engine.recommend(request_for("DARK", "Kenya", "natural")).reasoning,
            "Heuristic profile for Kenya natural bean targeting DARK roast. "
            "ONNX model not loaded \xE2\x80\x94 rule-based fallback applied.");
  EXPECT_EQ(engine.recommend(request_for("", "", "")).reasoning,
            "Heuristic profile for   bean targeting  roast. "
            "ONNX model not loaded \xE2\x80\x94 rule-based fallback applied.");
}

// Both calls go to one engine, so an answer that depended on an earlier call would show up as a
// difference.
TEST(InferenceEngineTest, SameRequestSameAnswer) {
  const InferenceEngine engine;
  EXPECT_EQ(engine.recommend(request_for("light")), engine.recommend(request_for("light")));
}

TEST(InferenceEngineTest, NoModelIsLoaded) {
  const auto status = InferenceEngine().model_status();
  EXPECT_FALSE(status.loaded);
  EXPECT_FALSE(status.version.has_value());
  EXPECT_FALSE(status.path.has_value());
}

// Keys come in the order of the expected text, not sorted. Temperatures and the other fractional
// values keep a decimal point even when whole (50 becomes 50.0), times are plain integers, and an
// unset optional is written as null instead of being left out.
TEST(ProfileRecommendationTest, JsonKeepsKeyOrderFractionsAndNulls) {
  ProfileRecommendation r;
  // Filled by position, so reordering the fields of the profile or of a curve point would silently
  // shift these values.
  r.profile = {195, 95, 205, 215, 60, 25, 45, 15,
               {{0, 195, std::nullopt, std::nullopt, std::nullopt}, {30, 171.92307692307693, 1.5, 50, 2}}};
  r.confidence = 0.6;
  r.reasoning = "say \"hi\"";
  EXPECT_EQ(serialize_recommendation(r),
            R"({"profile":{"chargeTemp":195.0,"turningPointTemp":95.0,"firstCrackTemp":205.0,"dropTemp":215.0,)"
            R"("totalTime":60,"dryingPhaseEnd":25,"mailardPhaseEnd":45,"developmentTime":15,"curvePoints":[)"
            R"({"timestamp":0,"targetBt":195.0,"targetRor":null,"power":null,"airflow":null},)"
            R"({"timestamp":30,"targetBt":171.92307692307693,"targetRor":1.5,"power":50.0,"airflow":2.0}]},)"
            R"("confidence":0.6,"reasoning":"say \"hi\""})");
}

}  // namespace
}  // namespace brimvale
