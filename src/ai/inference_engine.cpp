/*
 * Builds a roast profile from a fixed table and simple arithmetic. The requested level selects one
 * row, whose temperatures are copied and whose total time yields the phase times and a two-segment
 * temperature curve. The bean affects only the reasoning text, and no state changes between calls.
 */
#include "ai/inference_engine.h"

#include <string_view>

namespace brimvale {
namespace {

struct LevelRule {
  std::string_view level;
  double charge_temp;
  double first_crack_temp;
  double drop_temp;
  std::uint32_t total_time_s;  // a multiple of 60, so the phase splits are exact
};

constexpr LevelRule kRules[] = {
    {"light", 185, 195, 205, 660},
    {"medium-light", 190, 200, 210, 720},
    {"medium", 195, 205, 215, 780},
    {"medium-dark", 200, 208, 220, 840},
    {"dark", 205, 210, 228, 900},
};
// Bound by position: reordering kRules would silently change the fallback level.
constexpr const LevelRule& kMediumRule = kRules[2];

constexpr double kTurningPointTemp = 95.0;
constexpr std::uint32_t kCurveStepS = 30;
constexpr double kConfidence = 0.6;

// Exact match, case included; anything else is medium.
const LevelRule& rule_for(std::string_view level) {
  for (const auto& rule : kRules)
    if (rule.level == level) return rule;
  return kMediumRule;
}

// Straight down from the charge to the turning point at T/6, then straight up
// to the drop at T.
std::vector<ProfilePoint> target_curve(const LevelRule& rule) {
  const double total = rule.total_time_s;
  // For light, T = 660 gives tp = 110. At t = 30 the falling line gives 185 - 90 * 30/110, about
  // 160.5; at t = 120 the rising line gives 95 + 110 * 10/550 = 97. The 30 s grid yields 23
  // points, both ends included, but steps over the turning point itself.
  const double tp = rule.total_time_s / 6;
  std::vector<ProfilePoint> points;
  for (std::uint32_t t = 0; t <= rule.total_time_s; t += kCurveStepS) {
    const double time = t;
    double bt;
    if (time <= tp) {
      bt = (time / tp) * (kTurningPointTemp - rule.charge_temp) + rule.charge_temp;
    } else {
      bt = ((time - tp) / (total - tp)) * (rule.drop_temp - kTurningPointTemp) + kTurningPointTemp;
    }
    points.push_back(ProfilePoint{t, bt, std::nullopt, std::nullopt, std::nullopt});
  }
  return points;
}

}  // namespace

ProfileRecommendation InferenceEngine::recommend(const AiRecommendRequest& request) const {
  const LevelRule& rule = rule_for(request.targetLevel);
  ProfileRecommendation r;
  r.profile.chargeTemp = rule.charge_temp;
  r.profile.turningPointTemp = kTurningPointTemp;
  r.profile.firstCrackTemp = rule.first_crack_temp;
  r.profile.dropTemp = rule.drop_temp;
  r.profile.totalTime = rule.total_time_s;
  // For 660 s these give 275, 495 and 165. The last two add up to the total, so development fills
  // the time after mailardPhaseEnd.
  r.profile.dryingPhaseEnd = 5 * rule.total_time_s / 12;
  r.profile.mailardPhaseEnd = 3 * rule.total_time_s / 4;
  r.profile.developmentTime = rule.total_time_s / 4;
  r.profile.curvePoints = target_curve(rule);
  r.confidence = kConfidence;
  // Quotes the level as requested, so an unknown level appears here by its own name although the
  // numbers are those of medium.
  r.reasoning = "Heuristic profile for " + request.bean.origin + " " + request.bean.process + " bean targeting " +
                request.targetLevel + " roast. ONNX model not loaded \u2014 rule-based fallback applied.";
  return r;
}

AiModelStatus InferenceEngine::model_status() const {
  return AiModelStatus{model_loaded_, std::nullopt, std::nullopt};
}

}  // namespace brimvale
