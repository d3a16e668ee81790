#include "shell/loopback/page_hub.h"

#include <boost/asio/post.hpp>

#include "shell/loopback/page_session.h"

namespace brimvale {

void PageHub::make_live(const std::shared_ptr<PageSession>& page) {
  if (auto previous = live_.lock(); previous && previous != page) previous->replace();
  live_ = page;
}

void PageHub::post_event(std::string envelope) {
  std::lock_guard lock(open_mutex_);
  if (!open_) return;
  boost::asio::post(io_, [self = shared_from_this(), envelope = std::move(envelope)]() mutable {
    if (auto page = self->live_.lock()) page->send_event(std::move(envelope));
  });
}

void PageHub::post_reply(std::weak_ptr<PageSession> page, std::string reply) {
  std::lock_guard lock(open_mutex_);
  if (!open_) return;
  boost::asio::post(io_, [page = std::move(page), reply = std::move(reply)]() mutable {
    if (auto open_page = page.lock()) open_page->send_reply(std::move(reply));
  });
}

void PageHub::shut() {
  std::lock_guard lock(open_mutex_);
  open_ = false;
}

}  // namespace brimvale
