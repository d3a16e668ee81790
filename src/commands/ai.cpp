/*
 * Each body puts its question to the shared engine and serializes whatever comes back; neither has
 * a failure path of its own.
 */
#include "commands/ai.h"

#include "ai/inference_engine.h"
#include "ai/profile_recommendation.h"
#include "ipc/result_writers.h"

namespace brimvale {

Result<std::string> ai_recommend_profile_command(std::shared_ptr<InferenceEngine> engine, AiRecommendRequest request) {
  return serialize_recommendation(engine->recommend(request));
}

Result<std::string> ai_model_status_command(std::shared_ptr<InferenceEngine> engine) {
  return serialize_model_status(engine->model_status());
}

}  // namespace brimvale
