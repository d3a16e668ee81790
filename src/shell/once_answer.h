#pragma once
// OnceAnswer: wraps a call's answer function so that the call is answered
// exactly once: later answers are ignored, and when the last copy is dropped
// unanswered (a handler lost it, or threw before answering) the call is
// rejected with the fallback text.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ipc/call_outcome.h"

namespace brimvale {

class OnceAnswer {
 public:
  OnceAnswer(std::function<void(CallOutcome)> answer, std::string fallback_text)
      : state_(std::make_shared<State>(std::move(answer), std::move(fallback_text))) {}

  // Answers when nobody has yet; true when this call did.
  bool operator()(CallOutcome outcome) const { return state_->answer(std::move(outcome)); }

 private:
  struct State {
    State(std::function<void(CallOutcome)> a, std::string f) : answer_fn(std::move(a)), fallback(std::move(f)) {}
    ~State() { answer(CallOutcome::error_text(fallback)); }
    bool answer(CallOutcome outcome) {
      if (answered.exchange(true)) return false;
      try {
        answer_fn(std::move(outcome));
      } catch (...) {
        // The transport's reply path failed; there is nobody left to tell.
      }
      return true;
    }
    std::function<void(CallOutcome)> answer_fn;
    std::string fallback;
    std::atomic<bool> answered{false};
  };
  std::shared_ptr<State> state_;
};

}  // namespace brimvale
