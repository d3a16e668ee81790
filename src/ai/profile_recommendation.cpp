/*
 * Turns a recommendation into JSON text by walking it from the outside in: the top-level object,
 * the nested profile, then one object per curve point. All the helpers append to a single
 * JsonWriter, so the order of calls is the order of the output.
 */
#include "ai/profile_recommendation.h"

#include "ipc/json_writer.h"

namespace brimvale {
namespace {

void write_point(JsonWriter& w, const ProfilePoint& p) {
  w.begin_object();
  // Braces permit only a lossless conversion, so changing the field to a signed or floating type
  // stops the build instead of altering the output.
  w.field("timestamp", std::uint64_t{p.timestamp});
  w.field("targetBt", p.targetBt);
  w.field("targetRor", p.targetRor);
  w.field("power", p.power);
  w.field("airflow", p.airflow);
  w.end_object();
}

void write_profile(JsonWriter& w, const RecommendedProfile& p) {
  w.begin_object();
  w.field("chargeTemp", p.chargeTemp);
  w.field("turningPointTemp", p.turningPointTemp);
  w.field("firstCrackTemp", p.firstCrackTemp);
  w.field("dropTemp", p.dropTemp);
  w.field("totalTime", std::uint64_t{p.totalTime});
  w.field("dryingPhaseEnd", std::uint64_t{p.dryingPhaseEnd});
  w.field("mailardPhaseEnd", std::uint64_t{p.mailardPhaseEnd});
  w.field("developmentTime", std::uint64_t{p.developmentTime});
  // The key must be followed at once by its value, here the whole array; with no points it is
  // still written, as an empty one.
  w.key("curvePoints");
  w.begin_array();
  for (const auto& point : p.curvePoints) write_point(w, point);
  w.end_array();
  w.end_object();
}

}  // namespace

std::string serialize_recommendation(const ProfileRecommendation& r) {
  JsonWriter w;
  w.begin_object();
  w.key("profile");
  write_profile(w, r.profile);
  w.field("confidence", r.confidence);
  w.field("reasoning", r.reasoning);
  w.end_object();
  return w.take();
}

}  // namespace brimvale
