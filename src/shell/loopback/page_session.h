#pragma once
// PageSession: one admitted page's WebSocket. Reads call messages on the io
// thread and hands them to the shell core; the replies and events are
// written by whichever thread has them, through the page's PageWriter.
//
// Idle pages: Beast's own idle time-out re-arms a timer on every read (a
// timer system call per call). This session instead notes that something
// arrived and looks once per ping interval: after an interval with nothing
// received it pings, after another one without even a pong it closes the
// socket (so a dead peer goes after two to three intervals). An active page
// (calls, or the pongs a browser answers pings with) is never cut off.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "shell/loopback/frame_socket.h"

namespace brimvale {

class PageHub;
class ShellCore;

// The largest call message accepted: db_execute_batch may carry a whole
// roast's recording. A larger one closes the socket with 1009.
inline constexpr std::size_t max_message_bytes = std::size_t{16} << 20;

// How often an idle page is looked at: a page is pinged after one interval
// with nothing received, and closed after another without an answer.
inline constexpr std::chrono::milliseconds default_ping_interval = std::chrono::seconds(150);

class PageSession : public std::enable_shared_from_this<PageSession> {
 public:
  PageSession(boost::beast::tcp_stream stream, ShellCore& core, std::shared_ptr<PageHub> hub,
              std::chrono::milliseconds ping_interval = default_ping_interval);

  // Completes the upgrade, answering with the accepted subprotocol, then
  // becomes the live page and starts reading.
  void accept(boost::beast::http::request<boost::beast::http::string_body> request, std::string subprotocol);

  // Any thread: where this page's events go.
  const std::shared_ptr<PageWriter>& writer() const { return writer_; }
  // io thread: another page took over; say so and close.
  void replace();

 private:
  void read_next();
  void on_read(boost::beast::error_code ec, std::size_t bytes);
  void drain();  // io thread: write the writer's backlog as the socket takes it
  void watch_idle();
  void close(std::uint16_t code, const char* reason);

  std::shared_ptr<PageWriter> writer_;  // before socket_, which holds it too
  boost::beast::websocket::stream<FrameSocket> socket_;
  boost::asio::steady_timer idle_timer_;
  boost::beast::http::request<boost::beast::http::string_body> upgrade_request_;  // until accepted
  boost::beast::flat_buffer incoming_;
  ShellCore& core_;
  std::shared_ptr<PageHub> hub_;
  const std::chrono::milliseconds ping_interval_;
  bool received_ = false;  // something arrived since the idle timer last looked
  bool pinged_ = false;    // the idle timer pinged and nothing has arrived since
  bool closing_ = false;
};

}  // namespace brimvale
