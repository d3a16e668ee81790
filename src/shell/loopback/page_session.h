#pragma once
// PageSession: one admitted page's WebSocket. Reads call messages and hands
// them to the shell core; writes replies and events one at a time through a
// bounded OutgoingQueue. Lives on the io_context's one thread; replies and
// events from other threads arrive through PageHub's posts.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "shell/loopback/outgoing_queue.h"

namespace brimvale {

class PageHub;
class ShellCore;

// The largest call message accepted: db_execute_batch may carry a whole
// roast's recording. A larger one closes the socket with 1009.
inline constexpr std::size_t max_message_bytes = std::size_t{16} << 20;

class PageSession : public std::enable_shared_from_this<PageSession> {
 public:
  PageSession(boost::beast::tcp_stream stream, ShellCore& core, std::shared_ptr<PageHub> hub);

  // Completes the upgrade, answering with the accepted subprotocol, then
  // becomes the live page and starts reading.
  void accept(boost::beast::http::request<boost::beast::http::string_body> request, std::string subprotocol);

  void send_reply(std::string text) { send(std::move(text), OutgoingQueue::Kind::reply); }
  void send_event(std::string text) { send(std::move(text), OutgoingQueue::Kind::event); }
  // Another page took over: say so and close.
  void replace();

 private:
  void read_next();
  void on_read(boost::beast::error_code ec, std::size_t bytes);
  void send(std::string text, OutgoingQueue::Kind kind);
  void write_next();
  void close(std::uint16_t code, const char* reason);

  boost::beast::websocket::stream<boost::beast::tcp_stream> socket_;
  boost::beast::http::request<boost::beast::http::string_body> upgrade_request_;  // until accepted
  boost::beast::flat_buffer incoming_;
  OutgoingQueue outgoing_;
  ShellCore& core_;
  std::shared_ptr<PageHub> hub_;
  bool closing_ = false;
};

}  // namespace brimvale
