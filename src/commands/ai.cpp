#include "commands/ai.h"

// Placeholder bodies: replaced as each command group is built.
namespace brimvale {

Result<std::string> ai_recommend_profile_command(std::shared_ptr<InferenceEngine>, AiRecommendRequest) {
  return AppError(AppError::Kind::AiEngine, "ai_recommend_profile is not available yet");
}

Result<std::string> ai_model_status_command(std::shared_ptr<InferenceEngine>) {
  return AppError(AppError::Kind::AiEngine, "ai_model_status is not available yet");
}

}  // namespace brimvale
