#pragma once
// AppHandle: what command bodies and their threads hold to push events to
// the page. Copyable and usable from any thread; events emitted by one thread
// arrive in emission order. Delivery failures are not reported: no emitter
// retries or logs them.

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace brimvale {

// One event of a burst: its name and its JSON text.
struct PendingEvent {
  std::string name;
  std::string payload_json;
};

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  // Events due at the same moment, in order; a sink that can hand them over
  // together (one write to the page) overrides this. The sink may move the
  // payloads out.
  virtual void emit_burst(std::span<PendingEvent> events) {
    for (PendingEvent& e : events) emit(e.name, std::move(e.payload_json));
  }
};

class AppHandle {
 public:
  AppHandle() = default;  // emits nowhere
  explicit AppHandle(std::shared_ptr<EventSink> sink) : sink_(std::move(sink)) {}

  // payload_json is the event's JSON text, formed by the emitter.
  void emit(std::string_view event, std::string payload_json) const {
    if (sink_) sink_->emit(event, std::move(payload_json));
  }
  // As emit for each event in turn; the payloads may be moved out.
  void emit_burst(std::span<PendingEvent> events) const {
    if (sink_ && !events.empty()) sink_->emit_burst(events);
  }

 private:
  std::shared_ptr<EventSink> sink_;
};

}  // namespace brimvale
