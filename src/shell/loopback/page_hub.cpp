/*
 * Routes events to the live page's writer and work to the io thread. mutex_ covers only the choice
 * of writer and the posting; sending happens on a copied shared_ptr after the lock is released,
 * because a writer's hooks come back through post(), which takes the same mutex.
 */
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

std::shared_ptr<PageWriter> PageHub::live_writer() {
  std::lock_guard lock(mutex_);
  return live_writer_;
}

void PageHub::post_event(std::string envelope) {
  if (auto writer = live_writer())
    writer->send(OutgoingFrame::text(OutgoingFrame::Kind::event, std::move(envelope)));
}

void PageHub::post_events(std::vector<std::string>& envelopes) {
  auto writer = live_writer();
  if (!writer) return;
  std::vector<OutgoingFrame> frames;
  frames.reserve(envelopes.size());
  for (std::string& e : envelopes) frames.push_back(OutgoingFrame::text(OutgoingFrame::Kind::event, std::move(e)));
  writer->send_all(frames);
}

void PageHub::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  // Posting under the lock means shut() cannot return while a post is still using io_; asio's post
  // never runs the work inline, so it cannot re-enter mutex_ here.
  if (open_) boost::asio::post(io_, std::move(work));
}

void PageHub::shut() {
  std::lock_guard lock(mutex_);
  open_ = false;
  live_writer_.reset();
}

}  // namespace brimvale
