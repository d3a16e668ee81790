#pragma once
// InferenceEngine: the rule-based starting-profile recommendation. No model
// is ever loaded; every answer comes from a fixed table of five roast levels.
// Shared read-only by any number of calls at once.

#include "ai/profile_recommendation.h"
#include "ipc/request_records.h"
#include "ipc/result_records.h"

namespace brimvale {

class InferenceEngine {
 public:
  InferenceEngine() = default;

  // Reads only targetLevel and the bean's origin and process. Cannot fail.
  ProfileRecommendation recommend(const AiRecommendRequest& request) const;

  // loaded false, version and path null.
  AiModelStatus model_status() const;

 private:
  bool model_loaded_ = false;  // nothing sets it: there is no model to load
};

}  // namespace brimvale
