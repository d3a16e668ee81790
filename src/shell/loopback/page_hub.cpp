#include "shell/loopback/page_hub.h"

#include <boost/asio/post.hpp>

#include "shell/loopback/page_session.h"

namespace brimvale {

void PageHub::make_live(const std::shared_ptr<PageSession>& page) {
  if (auto previous = live_.lock(); previous && previous != page) previous->replace();
  live_ = page;
}

void PageHub::post_event(std::string envelope) { hand_over({{}, std::move(envelope), false}); }

void PageHub::post_reply(std::weak_ptr<PageSession> page, std::string reply) {
  hand_over({std::move(page), std::move(reply), true});
}

void PageHub::hand_over(Outgoing outgoing) {
  std::lock_guard lock(mutex_);
  if (!open_) return;
  pending_.push_back(std::move(outgoing));
  if (scheduled_) return;
  scheduled_ = true;
  boost::asio::post(io_, [self = shared_from_this()] { self->deliver_pending(); });
}

void PageHub::deliver_pending() {
  std::vector<Outgoing> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(pending_);
    scheduled_ = false;
  }
  const std::shared_ptr<PageSession> live = live_.lock();
  for (Outgoing& outgoing : batch) {
    if (!outgoing.reply) {
      if (live) live->send_event(std::move(outgoing.text));
    } else if (auto caller = outgoing.caller.lock()) {
      caller->send_reply(std::move(outgoing.text));
    }
  }
}

void PageHub::shut() {
  std::lock_guard lock(mutex_);
  open_ = false;
  pending_.clear();
}

}  // namespace brimvale
