// libFuzzer target for brimvale-cloud's request handling: whole HTTP requests
// and WebSocket frames, through the real handlers, over a SQLite store in a
// temporary folder. One signed-up user exists; "@TOKEN@" in an input becomes
// that user's access token and "@SESSION@" a hand-over session of theirs, so
// the signed-in paths are reached too.
//
// Input: the first byte chooses the path. Even: the rest is one HTTP request
// (the service's own header and body caps apply) given to the router; a 500
// answer is a fault, since every refusal of bad input must be a 4xx. Odd: the
// rest is a list of text frames separated by 0xFF bytes, sent over a real
// socket to the service listening on loopback; the service must answer a
// final heartbeat or close the socket, and keep serving.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include "context/service_context.h"
#include "router.h"
#include "server/http_server.h"
#include "storage/sqlite_storage.h"

namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;
using namespace brimvale::cloud;

std::string replaced(std::string text, std::string_view marker, const std::string& value) {
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
  return text;
}

class Service {
 public:
  Service() {
    if (sodium_init() < 0) std::abort();
    char pattern[] = "/tmp/brimvale-fuzz-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    folder_ = pattern;
    options_.data_dir = folder_;
    options_.outbox_dir = folder_ / "outbox";
    storage_ = open_sqlite_storage(folder_ / "cloud.db");
    context_ = std::make_unique<ServiceContext>(options_, *storage_, std::string(64, 's'));
    context_->public_url = "http://127.0.0.1";
    router_ = std::make_unique<Router>(*context_);
    server_ = std::make_unique<HttpServer>(io_, *router_, options_.request_timeout);
    if (!server_->listen(0).empty()) std::abort();
    server_->start();
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
    sign_up();
  }

  ~Service() {
    io_.stop();
    for (auto& t : threads_) t.join();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  std::string with_user(std::string text) const {
    return replaced(replaced(std::move(text), "@TOKEN@", token_), "@SESSION@", session_);
  }

  unsigned route(std::string_view raw) {
    http::request_parser<http::string_body> parser;
    parser.eager(true);
    parser.header_limit(64 * 1024);
    parser.body_limit(8 * 1024 * 1024);
    beast::error_code ec;
    parser.put(net::buffer(raw.data(), raw.size()), ec);
    if (ec || !parser.is_done()) return 0;
    return route_request(*context_, parser.get(), "fuzz").result_int();
  }

  // Sends the frames, then a heartbeat; waits for its reply or for the close.
  void converse(const std::vector<std::string>& frames) {
    net::io_context io;
    beast::websocket::stream<net::ip::tcp::socket> socket(io);
    beast::error_code ec;
    socket.next_layer().connect({net::ip::address_v4::loopback(), server_->port()}, ec);
    if (ec) std::abort();  // the service stopped listening
    std::string target = "/realtime/v1/websocket?apikey=" + options_.publishable_key + "&vsn=1.0.0";
    socket.handshake("127.0.0.1", target, ec);
    if (ec) std::abort();
    for (const std::string& frame : frames) {
      socket.write(net::buffer(frame), ec);
      if (ec) return;  // closed by the service: a refusal
    }
    socket.write(net::buffer(std::string(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"fuzz-end"})")), ec);
    beast::flat_buffer buffer;
    while (!ec) {
      socket.read(buffer, ec);
      if (ec) return;
      bool end = beast::buffers_to_string(buffer.data()).find("\"fuzz-end\"") != std::string::npos;
      buffer.consume(buffer.size());
      if (end) break;
    }
    socket.close(beast::websocket::close_code::normal, ec);
  }

 private:
  void sign_up() {
    std::string body = R"({"email":"fuzz@example.com","password":"secret1"})";
    std::string request = "POST /auth/v1/signup HTTP/1.1\r\nHost: x\r\napikey: " + options_.publishable_key +
                          "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n" + body;
    http::request_parser<http::string_body> parser;
    parser.eager(true);
    beast::error_code ec;
    parser.put(net::buffer(request), ec);
    HttpResponse response = route_request(*context_, parser.get(), "setup");
    std::string text;
    for (const std::string& block : response.body().blocks()) text += block;
    auto session = nlohmann::json::parse(text, nullptr, false);
    if (!session.is_object() || !session.contains("access_token")) std::abort();
    token_ = session["access_token"].get<std::string>();
    session_ = "fuzz-session";
    std::string row = R"({"session_id":"fuzz-session","status":"active"})";
    std::string insert = "POST /rest/v1/live_roast_sessions HTTP/1.1\r\nHost: x\r\napikey: " + options_.publishable_key +
                         "\r\nAuthorization: Bearer " + token_ + "\r\nContent-Type: application/json\r\nContent-Length: " +
                         std::to_string(row.size()) + "\r\n\r\n" + row;
    if (route(insert) != 201) std::abort();
  }

  std::filesystem::path folder_;
  ServiceOptions options_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<ServiceContext> context_;
  std::unique_ptr<Router> router_;
  net::io_context io_;
  std::unique_ptr<HttpServer> server_;
  std::vector<std::thread> threads_;
  std::string token_;
  std::string session_;
};

Service& service() {
  static Service instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Service& s = service();
  std::string rest = s.with_user(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (data[0] % 2 == 0) {
    if (s.route(rest) == 500) {
      std::fprintf(stderr, "500 for:\n%s\n", rest.c_str());
      std::abort();
    }
    return 0;
  }
  std::vector<std::string> frames;
  std::size_t start = 0;
  while (start <= rest.size() && frames.size() < 64) {
    std::size_t end = rest.find('\xff', start);
    frames.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  s.converse(frames);
  return 0;
}
