#include "shell/loopback/page_session.h"

#include <chrono>
#include <memory>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "shell/loopback/page_hub.h"
#include "shell/shell_core.h"

namespace brimvale {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

constexpr auto kPingInterval = 60ms;
constexpr const char* kSubprotocol = "brimvale.test";

// One page server on its own io thread: admits every upgrade into a
// PageSession with a short ping interval.
class PageServer {
 public:
  PageServer() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
      auto buffer = std::make_shared<beast::flat_buffer>();
      auto request = std::make_shared<http::request<http::string_body>>();
      http::async_read(*stream, *buffer, *request, [this, stream, buffer, request](beast::error_code ec, std::size_t) {
        if (ec) return;
        auto page = std::make_shared<PageSession>(std::move(*stream), core_, hub_, kPingInterval);
        page->accept(std::move(*request), kSubprotocol);
      });
    });
    thread_ = std::thread([this] { io_.run(); });
  }
  ~PageServer() {
    hub_->shut();
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  net::io_context io_;
  tcp::acceptor acceptor_{io_, {net::ip::address_v4::loopback(), 0}};
  ShellCore core_;
  std::shared_ptr<PageHub> hub_ = std::make_shared<PageHub>(io_);
  std::thread thread_;
};

// A page's WebSocket, driven by the test on its own io_context.
struct Page {
  explicit Page(std::uint16_t port) {
    ws.next_layer().connect({net::ip::address_v4::loopback(), port});
    ws.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
      request.set(http::field::sec_websocket_protocol, kSubprotocol);
    }));
    ws.handshake("127.0.0.1", "/ipc");
  }
  // A call and its reply; false when the page was closed.
  bool call(int id) {
    beast::error_code ec;
    ws.write(net::buffer(R"({"id":)" + std::to_string(id) + R"(,"cmd":"plugin:app|version","args":{}})"), ec);
    if (ec) return false;
    beast::flat_buffer buffer;
    ws.read(buffer, ec);
    return !ec && beast::buffers_to_string(buffer.data()).find(R"("ok":true)") != std::string::npos;
  }
  net::io_context io;
  websocket::stream<tcp::socket> ws{io};
};

TEST(PageSession, APageThatKeepsCallingIsNeverCutOff) {
  PageServer server;
  Page page(server.port());
  const auto end = std::chrono::steady_clock::now() + 10 * kPingInterval;
  for (int id = 1; std::chrono::steady_clock::now() < end; ++id) {
    ASSERT_TRUE(page.call(id)) << "call " << id;
    std::this_thread::sleep_for(kPingInterval / 3);
  }
}

TEST(PageSession, AQuietPageThatAnswersPingsStaysOpen) {
  PageServer server;
  Page page(server.port());
  // A pending read answers the server's pings, as a browser does.
  beast::flat_buffer buffer;
  beast::error_code read_error;
  bool read_done = false;
  int pings = 0;
  page.ws.control_callback([&](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::ping) ++pings;
  });
  page.ws.async_read(buffer, [&](beast::error_code ec, std::size_t) {
    read_error = ec;
    read_done = true;
  });
  page.io.run_for(10 * kPingInterval);
  EXPECT_FALSE(read_done) << read_error.message();
  EXPECT_GE(pings, 2);
}

TEST(PageSession, APeerThatAnswersNothingIsClosed) {
  PageServer server;
  // Before the page connects: the session's quiet intervals count from its start.
  const auto start = std::chrono::steady_clock::now();
  Page page(server.port());
  // Never read: no pong goes back. The server pings once, then closes.
  tcp::socket& raw = page.ws.next_layer();
  std::thread watchdog([&] {
    std::this_thread::sleep_for(20 * kPingInterval);
    beast::error_code ignored;
    raw.shutdown(tcp::socket::shutdown_both, ignored);  // unblocks a read that would hang
  });
  std::string received;
  beast::error_code ec;
  char chunk[256];
  while (!ec) {
    const std::size_t n = raw.read_some(net::buffer(chunk), ec);
    received.append(chunk, n);
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  watchdog.join();
  EXPECT_EQ(ec, net::error::eof);
  EXPECT_LT(elapsed, 10 * kPingInterval);
  EXPECT_GE(elapsed, 2 * kPingInterval);
  EXPECT_EQ(received.substr(0, 2), std::string("\x89\x00", 2));  // the ping, unanswered
}

}  // namespace
}  // namespace brimvale
