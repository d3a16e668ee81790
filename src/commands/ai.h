#pragma once
// Bodies of the profile-recommendation commands. Each answers its JSON text.

#include <memory>
#include <string>

#include "core/result.h"
#include "ipc/request_records.h"

namespace brimvale {

class InferenceEngine;

Result<std::string> ai_recommend_profile_command(std::shared_ptr<InferenceEngine> engine, AiRecommendRequest request);
Result<std::string> ai_model_status_command(std::shared_ptr<InferenceEngine> engine);

}  // namespace brimvale
