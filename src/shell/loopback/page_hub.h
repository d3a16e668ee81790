#pragma once
// PageHub: which page is live, and the way from other threads to the io
// thread. A newly admitted page becomes the live one and replaces the old
// one, whose socket is closed. Events go to the live page's writer on the
// thread that emits them (each thread's events keep their order); replies go
// to the writer of the page that made the call. Work for the io thread (a
// writer's backlog, a page to close) is posted through post(), which does
// nothing once the transport has stopped (shut()), before the io_context
// goes away.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

namespace brimvale {

class PageSession;
class PageWriter;

class PageHub : public std::enable_shared_from_this<PageHub> {
 public:
  explicit PageHub(boost::asio::io_context& io) : io_(io) {}

  // io thread: the page that receives events from now on.
  void make_live(const std::shared_ptr<PageSession>& page);

  // Any thread: an event envelope for the live page (dropped when there is
  // none).
  void post_event(std::string envelope);
  // Any thread: a burst of event envelopes, written to the live page
  // together and in order (the envelopes are moved out).
  void post_events(std::vector<std::string>& envelopes);
  // Any thread: run work on the io thread, unless the transport has stopped.
  void post(std::function<void()> work);

  // Any thread: no event is sent and nothing is posted from now on.
  void shut();

 private:
  std::shared_ptr<PageWriter> live_writer();

  boost::asio::io_context& io_;
  std::mutex mutex_;
  bool open_ = true;                        // guarded by mutex_
  std::shared_ptr<PageWriter> live_writer_;  // guarded by mutex_
  std::weak_ptr<PageSession> live_;          // io thread only
};

}  // namespace brimvale
