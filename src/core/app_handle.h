#pragma once
// AppHandle: what command bodies and their threads hold to push events to
// the page. Copyable and usable from any thread; events emitted by one thread
// arrive in emission order. Delivery failures are not reported: no emitter
// retries or logs them.

#include <memory>
#include <string>
#include <string_view>

namespace brimvale {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

class AppHandle {
 public:
  AppHandle() = default;  // emits nowhere
  explicit AppHandle(std::shared_ptr<EventSink> sink) : sink_(std::move(sink)) {}

  // payload_json is the event's JSON text, formed by the emitter.
  void emit(std::string_view event, std::string payload_json) const {
    if (sink_) sink_->emit(event, std::move(payload_json));
  }

 private:
  std::shared_ptr<EventSink> sink_;
};

}  // namespace brimvale
