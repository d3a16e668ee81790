#pragma once
// PageHub: which page is live, and the way replies and events reach it.
// Only one page is served at a time: a newly admitted page replaces the old
// one, whose socket is closed. live_ is touched only on the io_context's one
// thread; other threads hand replies and events to one pending list, which
// the io thread takes over whole: a burst of events (a replay at full speed)
// costs one wake-up of the io thread, not one each, and everything keeps the
// order it was handed over in. Replies and events may still arrive from pool
// threads after the transport has stopped: shut() makes them no-ops before
// the io_context goes away.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

namespace brimvale {

class PageSession;

class PageHub : public std::enable_shared_from_this<PageHub> {
 public:
  explicit PageHub(boost::asio::io_context& io) : io_(io) {}

  // io thread: the page that receives events from now on.
  void make_live(const std::shared_ptr<PageSession>& page);

  // Any thread: queue an event envelope for the live page (dropped when
  // there is none).
  void post_event(std::string envelope);
  // Any thread: queue a reply for the page that made the call, if it is
  // still open.
  void post_reply(std::weak_ptr<PageSession> page, std::string reply);

  // Any thread: nothing is posted from now on.
  void shut();

 private:
  struct Outgoing {
    std::weak_ptr<PageSession> caller;  // a reply's page; empty for an event
    std::string text;
    bool reply = false;
  };
  void hand_over(Outgoing outgoing);
  void deliver_pending();  // io thread

  boost::asio::io_context& io_;
  std::mutex mutex_;
  bool open_ = true;               // guarded by mutex_
  std::vector<Outgoing> pending_;  // guarded by mutex_
  bool scheduled_ = false;         // guarded by mutex_: a deliver_pending() is posted
  std::weak_ptr<PageSession> live_;  // io thread only
};

}  // namespace brimvale
