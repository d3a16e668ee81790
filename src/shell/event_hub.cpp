/*
 * Wraps emitted events in JSON envelopes and passes them to the current listener pair.
 * set_listener swaps the pair under the mutex, while emit and emit_burst take a shared_ptr to it
 * and call it unlocked, so a pair replaced during a delivery lives until that delivery ends.
 * Without a pair, events are dropped and use no id.
 */
#include "shell/event_hub.h"

#include "core/text_format.h"

namespace brimvale {

namespace {

std::string envelope(std::string_view event, std::uint64_t id, const std::string& payload_json) {
  std::string text = "{\"event\":";
  append_json_string(text, event);
  text += ",\"id\":" + std::to_string(id) + ",\"payload\":";
  text += payload_json.empty() ? "null" : payload_json;
  text += '}';
  return text;
}

}  // namespace

void EventHub::set_listener(Listener listener, BurstListener burst_listener) {
  auto next = listener ? std::make_shared<const Listeners>(Listeners{std::move(listener), std::move(burst_listener)})
                       : nullptr;
  std::lock_guard lock(mutex_);
  listeners_ = std::move(next);
}

std::shared_ptr<const EventHub::Listeners> EventHub::listeners() {
  std::lock_guard lock(mutex_);
  return listeners_;
}

void EventHub::emit(std::string_view event, std::string payload_json) {
  const auto to = listeners();
  if (!to) return;
  try {
    to->one(envelope(event, next_id_.fetch_add(1), payload_json));
  } catch (...) {
    // Delivery failures are not reported to emitters.
  }
}

void EventHub::emit_burst(std::span<PendingEvent> events) {
  const auto to = listeners();
  if (!to || events.empty()) return;
  // Reserves the whole block in one atomic step: with next_id_ at 5, three events get 5, 6 and 7,
  // and a concurrent emit gets 8 or later.
  std::uint64_t id = next_id_.fetch_add(events.size());
  std::vector<std::string> envelopes;
  envelopes.reserve(events.size());
  for (const PendingEvent& e : events) envelopes.push_back(envelope(e.name, id++, e.payload_json));
  if (to->burst) {
    try {
      to->burst(envelopes);
    } catch (...) {
    }
    return;
  }
  // As if emitted one by one: a failed delivery does not stop the others.
  for (std::string& e : envelopes) {
    try {
      to->one(std::move(e));
    } catch (...) {
    }
  }
}

}  // namespace brimvale
