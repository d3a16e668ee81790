#include "shell/loopback/page_session.h"

#include <cstdio>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/field.hpp>

#include "shell/loopback/page_hub.h"
#include "shell/shell_core.h"

namespace brimvale {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

namespace {
// Close code (private range) telling a page that a newer one took over.
constexpr std::uint16_t replaced_close_code = 4000;
}  // namespace

PageSession::PageSession(beast::tcp_stream stream, ShellCore& core, std::shared_ptr<PageHub> hub)
    : socket_(std::move(stream)), core_(core), hub_(std::move(hub)) {}

void PageSession::accept(beast::http::request<beast::http::string_body> request, std::string subprotocol) {
  beast::get_lowest_layer(socket_).expires_never();  // the WebSocket keeps its own timeouts
  socket_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  socket_.set_option(websocket::stream_base::decorator([subprotocol](websocket::response_type& response) {
    response.set(beast::http::field::server, "brimvale");
    response.set(beast::http::field::sec_websocket_protocol, subprotocol);
  }));
  socket_.read_message_max(max_message_bytes);
  upgrade_request_ = std::move(request);
  socket_.async_accept(upgrade_request_, [self = shared_from_this()](beast::error_code ec) {
    if (ec) return;
    self->upgrade_request_ = {};
    self->hub_->make_live(self);
    self->read_next();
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
    return;
  }
  if (!socket_.got_text()) {
    close(static_cast<std::uint16_t>(websocket::close_code::unknown_data), "calls are text messages");
    return;
  }
  std::string message = beast::buffers_to_string(incoming_.data());
  incoming_.consume(incoming_.size());
  std::weak_ptr<PageSession> caller = weak_from_this();
  core_.handle_message(message, [hub = hub_, caller](std::string reply) {
    hub->post_reply(caller, std::move(reply));
  });
  read_next();
}

void PageSession::send(std::string text, OutgoingQueue::Kind kind) {
  if (closing_) return;
  switch (outgoing_.push(std::move(text), kind)) {
    case OutgoingQueue::Pushed::queued:
      break;
    case OutgoingQueue::Pushed::dropped_oldest_event:
      if (outgoing_.dropped_events() == 1) {
        std::fprintf(stderr, "[loopback] the page is not keeping up; dropping its oldest events\n");
      }
      break;
    case OutgoingQueue::Pushed::overflow:
      std::fprintf(stderr, "[loopback] the page stopped reading; closing its connection\n");
      close(static_cast<std::uint16_t>(websocket::close_code::policy_error), "the page stopped reading");
      return;
  }
  write_next();
}

void PageSession::write_next() {
  const std::string* next = outgoing_.start_write();
  if (!next) return;
  socket_.text(true);
  socket_.async_write(boost::asio::buffer(*next), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->outgoing_.finish_write();
    if (ec) {
      self->closing_ = true;
      return;
    }
    if (!self->closing_) self->write_next();
  });
}

void PageSession::replace() { close(replaced_close_code, "another page took over"); }

void PageSession::close(std::uint16_t code, const char* reason) {
  if (closing_) return;
  closing_ = true;
  websocket::close_reason why(code);
  why.reason = reason;
  socket_.async_close(why, [self = shared_from_this()](beast::error_code) {});
}

}  // namespace brimvale
