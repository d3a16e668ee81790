#include "shell/loopback/page_session.h"

#include <cstdio>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/field.hpp>

#include "core/utf8.h"
#include "shell/loopback/page_hub.h"
#include "shell/shell_core.h"

namespace brimvale {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {
// Close code (private range) telling a page that a newer one took over.
constexpr std::uint16_t replaced_close_code = 4000;
constexpr std::chrono::seconds handshake_timeout{30};
}  // namespace

PageSession::PageSession(beast::tcp_stream stream, ShellCore& core, std::shared_ptr<PageHub> hub,
                         std::chrono::milliseconds ping_interval)
    : writer_(std::make_shared<PageWriter>(stream.socket().native_handle())),
      socket_(stream.release_socket(), writer_),
      idle_timer_(socket_.get_executor()),
      core_(core),
      hub_(std::move(hub)),
      ping_interval_(ping_interval) {}

void PageSession::accept(beast::http::request<beast::http::string_body> request, std::string subprotocol) {
  const std::weak_ptr<PageSession> weak = weak_from_this();
  writer_->set_hooks({[hub = hub_, weak] {
                        hub->post([weak] {
                          if (auto self = weak.lock()) self->drain();
                        });
                      },
                      [hub = hub_, weak] {
                        hub->post([weak] {
                          auto self = weak.lock();
                          if (!self || self->closing_) return;
                          std::fprintf(stderr, "[loopback] the page stopped reading; closing its connection\n");
                          self->close(static_cast<std::uint16_t>(websocket::close_code::policy_error),
                                      "the page stopped reading");
                        });
                      }});
  // The handshake and the closing handshake keep Beast's time limit; idle
  // pages are watched by watch_idle().
  websocket::stream_base::timeout limits{};
  limits.handshake_timeout = handshake_timeout;
  limits.idle_timeout = websocket::stream_base::none();
  limits.keep_alive_pings = false;
  socket_.set_option(limits);
  socket_.set_option(websocket::stream_base::decorator([subprotocol](websocket::response_type& response) {
    response.set(beast::http::field::server, "brimvale");
    response.set(beast::http::field::sec_websocket_protocol, subprotocol);
  }));
  socket_.read_message_max(max_message_bytes);
  // Pings, pongs and close frames count as signs of life too.
  socket_.control_callback([this](websocket::frame_type, beast::string_view) { received_ = true; });
  upgrade_request_ = std::move(request);
  socket_.async_accept(upgrade_request_, [self = shared_from_this()](beast::error_code ec) {
    if (ec) return;
    self->upgrade_request_ = {};
    self->hub_->make_live(self);
    self->read_next();
    self->watch_idle();
  });
}

void PageSession::read_next() {
  socket_.async_read(incoming_, [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
    self->on_read(ec, bytes);
  });
}

void PageSession::on_read(beast::error_code ec, std::size_t) {
  // Closed by the page, too big (Beast has already answered 1009), invalid
  // UTF-8 (1007) or a broken connection: this page is gone.
  if (ec) {
    closing_ = true;
    idle_timer_.cancel();
    return;
  }
  received_ = true;
  std::string message = beast::buffers_to_string(incoming_.data());
  incoming_.consume(incoming_.size());
  // The page sends a long call as a binary frame of the same UTF-8 text
  // (cheaper for the browser); it gets the check Beast gives a text frame.
  if (!socket_.got_text() && !is_valid_utf8(message)) {
    close(static_cast<std::uint16_t>(websocket::close_code::bad_payload), "calls are UTF-8 text");
    return;
  }
  // The thread that answers writes the reply itself.
  core_.handle_message(std::move(message), [writer = writer_](std::string reply) {
    writer->send(OutgoingFrame::text(OutgoingFrame::Kind::reply, std::move(reply)));
  });
  read_next();
}

void PageSession::drain() {
  if (!writer_->flush()) return;
  socket_.next_layer().socket().async_wait(tcp::socket::wait_write, [self = shared_from_this()](beast::error_code ec) {
    if (!ec) self->drain();  // else the socket is closed, and the writer with it
  });
}

void PageSession::watch_idle() {
  idle_timer_.expires_after(ping_interval_);
  idle_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (ec || self->closing_) return;
    if (self->received_) {
      self->received_ = false;
      self->pinged_ = false;
    } else if (!self->pinged_) {
      self->pinged_ = true;
      self->socket_.async_ping({}, [](beast::error_code) {});
    } else {
      // Nothing, not even a pong, for a whole interval after the ping.
      beast::close_socket(beast::get_lowest_layer(self->socket_));
      return;
    }
    self->watch_idle();
  });
}

void PageSession::replace() { close(replaced_close_code, "another page took over"); }

void PageSession::close(std::uint16_t code, const char* reason) {
  if (closing_) return;
  closing_ = true;
  // What still waits for this page is dropped, as the page is going.
  writer_->stop_text();
  websocket::close_reason why(code);
  why.reason = reason;
  socket_.async_close(why, [self = shared_from_this()](beast::error_code) {});
}

}  // namespace brimvale
