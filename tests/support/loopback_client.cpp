#include "support/loopback_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace brimvale::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

// Runs one started asynchronous operation to its end, closing the socket
// when time runs out (which ends the operation with an error). Answers
// whether the operation ended within the time.
template <class Socket>
bool finish(net::io_context& io, Socket& socket, const bool& done, std::chrono::milliseconds timeout) {
  // An io_context that has run out of work stays stopped, and run_for would then return at once.
  // It also returns as soon as the operation is over, so the timeout is only an upper limit.
  io.restart();
  io.run_for(timeout);
  if (done) return true;
  beast::error_code ignored;
  // The lowest layer is the TCP socket itself for HTTP and the socket under the WebSocket stream
  // for a page, so one template serves both.
  beast::get_lowest_layer(socket).close(ignored);
  io.restart();
  // The aborted handler still has to run here: it writes to the caller's local variables by
  // reference, and those are gone once the caller returns.
  io.run();
  return false;
}

bool connect(net::io_context& io, tcp::socket& socket, std::uint16_t port) {
  beast::error_code ec;
  socket.connect(tcp::endpoint(net::ip::address_v4::loopback(), port), ec);
  // Turns off the gathering of small packets, so short messages leave at once. A failure to set it
  // counts as a failed connection.
  if (!ec) socket.set_option(tcp::no_delay(true), ec);
  return !ec;
}

}  // namespace

HttpAnswer http_request(std::uint16_t port, std::string_view method, std::string_view target,
                        const std::map<std::string, std::string>& headers) {
  net::io_context io;
  tcp::socket socket(io);
  HttpAnswer answer;
  if (!connect(io, socket, port)) return answer;
  http::request<http::string_body> request{http::string_to_verb(method), target, 11};
  for (const auto& [name, value] : headers) request.set(name, value);
  // Set after the caller's headers, so it replaces a Connection header given by the test.
  request.set(http::field::connection, "close");
  request.prepare_payload();

  bool done = false;
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // 64 << 20 is 67,108,864 bytes, well above the parser's default limit.
  parser.body_limit(64 << 20);
  // A HEAD answer may announce a Content-Length without sending a body. Without skip the parser
  // would wait for bytes that never come.
  if (request.method() == http::verb::head) parser.skip(true);
  http::async_write(socket, request, [&](beast::error_code ec, std::size_t) {
    if (ec) {
      done = true;
      return;
    }
    // The read starts once the whole request is written, and done is set only at the end of the
    // chain, so a single finish() covers both steps. The read error is dropped because the
    // parser's state tells what arrived.
    http::async_read(socket, buffer, parser, [&](beast::error_code, std::size_t) { done = true; });
  });
  finish(io, socket, done, std::chrono::seconds(10));
  // Status 0 is kept unless a full header came in. An answer cut off later still yields its
  // status, its headers and the part of the body received.
  if (!parser.is_header_done()) return answer;
  const auto& response = parser.get();
  answer.status = response.result_int();
  for (const auto& field : response) {
    std::string name(field.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A header sent twice keeps its last value.
    answer.headers[name] = std::string(field.value());
  }
  answer.body = response.body();
  return answer;
}

UpgradeHeaders page_headers(std::uint16_t port, const std::string& token) {
  const std::string origin = "127.0.0.1:" + std::to_string(port);
  return {origin, "http://" + origin, "brimvale." + token};
}

struct PageClient::State {
  // Declared before the socket, which is built on it and must be destroyed first.
  net::io_context io;
  websocket::stream<tcp::socket> socket{io};
  beast::flat_buffer buffer;
  bool ended = false;  // the last read found the connection ended
};

PageClient::PageClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
PageClient::~PageClient() {
  beast::error_code ignored;
  // Drops the TCP connection without a WebSocket close frame.
  state_->socket.next_layer().close(ignored);
}

PageClient::Opened PageClient::open(std::uint16_t port, const UpgradeHeaders& headers,
                                    std::chrono::milliseconds timeout) {
  auto state = std::make_unique<State>();
  Opened opened;
  if (!connect(state->io, state->socket.next_layer(), port)) return opened;
  // The stream keeps the decorator, so it holds its own copy of the headers. An empty origin or
  // subprotocol leaves that header out altogether.
  state->socket.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
    if (!headers.origin.empty()) request.set(http::field::origin, headers.origin);
    if (!headers.subprotocol.empty()) request.set(http::field::sec_websocket_protocol, headers.subprotocol);
  }));
  state->socket.read_message_max(0);  // the client takes whatever the server sends
  websocket::response_type response;
  bool done = false;
  beast::error_code result;
  state->socket.async_handshake(response, headers.host, headers.target, [&](beast::error_code ec) {
    result = ec;
    done = true;
  });
  finish(state->io, state->socket, done, timeout);
  // A refused upgrade ends with an error but still fills in the response, so the status is copied
  // before the error is tested.
  opened.status = response.result_int();
  if (result) return opened;
  opened.subprotocol = std::string(response[http::field::sec_websocket_protocol]);
  // make_unique cannot reach the private constructor.
  opened.client.reset(new PageClient(std::move(state)));
  return opened;
}

bool PageClient::send_text(std::string_view text) {
  // The message type stays set on the stream for later writes, so both send methods choose it each
  // time.
  state_->socket.text(true);
  beast::error_code ec;
  state_->socket.write(net::buffer(text.data(), text.size()), ec);
  return !ec;
}

bool PageClient::send_binary(std::string_view bytes) {
  state_->socket.binary(true);
  beast::error_code ec;
  state_->socket.write(net::buffer(bytes.data(), bytes.size()), ec);
  return !ec;
}

std::optional<std::string> PageClient::read(std::chrono::milliseconds timeout) {
  bool done = false;
  beast::error_code result;
  // async_read appends to the buffer; without this the previous message would come back in front
  // of the new one.
  state_->buffer.clear();
  state_->socket.async_read(state_->buffer, [&](beast::error_code ec, std::size_t) {
    result = ec;
    done = true;
  });
  const bool in_time = finish(state_->io, state_->socket, done, timeout);
  // A timeout also leaves an error in result, because finish() closes the socket, so only an error
  // within the time counts as ended. After a timeout the connection is gone for good.
  state_->ended = in_time && result;
  if (result) return std::nullopt;
  return beast::buffers_to_string(state_->buffer.data());
}

bool PageClient::ended() const { return state_->ended; }

std::uint16_t PageClient::close_code() const { return state_->socket.reason().code; }
std::string PageClient::close_reason() const { return std::string(state_->socket.reason().reason.c_str()); }

}  // namespace brimvale::test
