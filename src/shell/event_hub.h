#pragma once
// EventHub: turns emitted events into envelopes
// {"event":"<name>","id":<n>,"payload":<json>} and hands them to the
// transport's listener on the emitting thread, so one thread's events keep
// their order. id counts events from 1.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/app_handle.h"

namespace brimvale {

class EventHub final : public EventSink {
 public:
  using Listener = std::function<void(std::string envelope)>;

  void set_listener(Listener listener);
  void emit(std::string_view event, std::string payload_json) override;

 private:
  std::mutex mutex_;  // guards listener_ (the pointer, not the call)
  std::shared_ptr<const Listener> listener_;
  std::atomic<std::uint64_t> next_id_{1};
};

}  // namespace brimvale
