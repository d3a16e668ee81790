#include "shell/event_hub.h"

#include "core/text_format.h"

namespace brimvale {

void EventHub::set_listener(Listener listener) {
  auto next = listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr;
  std::lock_guard lock(mutex_);
  listener_ = std::move(next);
}

void EventHub::emit(std::string_view event, std::string payload_json) {
  std::shared_ptr<const Listener> listener;
  {
    std::lock_guard lock(mutex_);
    listener = listener_;
  }
  if (!listener) return;
  std::string envelope = "{\"event\":";
  append_json_string(envelope, event);
  envelope += ",\"id\":" + std::to_string(next_id_.fetch_add(1)) + ",\"payload\":";
  envelope += payload_json.empty() ? "null" : payload_json;
  envelope += '}';
  try {
    (*listener)(std::move(envelope));
  } catch (...) {
    // Delivery failures are not reported to emitters.
  }
}

}  // namespace brimvale
