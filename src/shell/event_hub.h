#pragma once
// EventHub: turns emitted events into envelopes
// {"event":"<name>","id":<n>,"payload":<json>} and hands them to the
// transport's listener on the emitting thread, so one thread's events keep
// their order. id counts events from 1; a burst takes consecutive ids and,
// when the transport gave a burst listener, goes to it in one call (else to
// the listener one envelope at a time).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.h"

namespace brimvale {

class EventHub final : public EventSink {
 public:
  using Listener = std::function<void(std::string envelope)>;
  // The envelopes of one burst, in order; the listener may move them out.
  using BurstListener = std::function<void(std::vector<std::string>& envelopes)>;

  void set_listener(Listener listener, BurstListener burst_listener = {});
  void emit(std::string_view event, std::string payload_json) override;
  void emit_burst(std::span<PendingEvent> events) override;

 private:
  struct Listeners {
    Listener one;
    BurstListener burst;
  };
  std::shared_ptr<const Listeners> listeners();

  std::mutex mutex_;  // guards listeners_ (the pointer, not the calls)
  std::shared_ptr<const Listeners> listeners_;
  std::atomic<std::uint64_t> next_id_{1};
};

}  // namespace brimvale
