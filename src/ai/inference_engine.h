#pragma once
// InferenceEngine: the rule-based starting-profile recommendation.

namespace brimvale {

class InferenceEngine {
 public:
  InferenceEngine() = default;
};

}  // namespace brimvale
