#include "shell/loopback/page_hub.h"

#include <boost/asio/post.hpp>

#include "shell/loopback/page_session.h"

namespace brimvale {

void PageHub::make_live(const std::shared_ptr<PageSession>& page) {
  if (auto previous = live_.lock(); previous && previous != page) previous->replace();
  live_ = page;
  std::lock_guard lock(mutex_);
  if (open_) live_writer_ = page->writer();
}

void PageHub::post_event(std::string envelope) {
  std::shared_ptr<PageWriter> writer;
  {
    std::lock_guard lock(mutex_);
    writer = live_writer_;
  }
  if (writer) writer->send(OutgoingFrame::text(OutgoingFrame::Kind::event, std::move(envelope)));
}

void PageHub::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (open_) boost::asio::post(io_, std::move(work));
}

void PageHub::shut() {
  std::lock_guard lock(mutex_);
  open_ = false;
  live_writer_.reset();
}

}  // namespace brimvale
