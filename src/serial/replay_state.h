#pragma once
// ReplayState: one lock around the optional running replay.

namespace brimvale {

class ReplayState {
 public:
  ReplayState() = default;
};

}  // namespace brimvale
