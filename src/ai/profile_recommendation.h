#pragma once
// The recommended starting profile and its JSON form.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brimvale {

// One point of the target curve.
struct ProfilePoint {
  std::uint32_t timestamp = 0;  // seconds from the charge
  double targetBt = 0;          // degrees Celsius
  std::optional<double> targetRor;
  std::optional<double> power;
  std::optional<double> airflow;

  bool operator==(const ProfilePoint&) const = default;
};

// Temperatures are bean temperatures in degrees Celsius; times whole seconds
// from the charge.
struct RecommendedProfile {
  double chargeTemp = 0;
  double turningPointTemp = 0;
  double firstCrackTemp = 0;
  double dropTemp = 0;
  std::uint32_t totalTime = 0;
  std::uint32_t dryingPhaseEnd = 0;
  std::uint32_t mailardPhaseEnd = 0;  // spelled as the stored column is
  std::uint32_t developmentTime = 0;
  std::vector<ProfilePoint> curvePoints;  // in time order

  bool operator==(const RecommendedProfile&) const = default;
};

struct ProfileRecommendation {
  RecommendedProfile profile;
  double confidence = 0;
  std::string reasoning;

  bool operator==(const ProfileRecommendation&) const = default;
};

// {"profile":{...},"confidence":0.6,"reasoning":"..."}: every key in
// declaration order, absent values as null.
std::string serialize_recommendation(const ProfileRecommendation& r);

}  // namespace brimvale
