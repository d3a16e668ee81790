#include "shell/loopback/loopback_transport.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "shell/loopback/http_session.h"
#include "shell/loopback/page_hub.h"
#include "shell/loopback/request_admission.h"
#include "shell/loopback/session_token.h"
#include "shell/shell_core.h"

namespace brimvale {

namespace net = boost::asio;
using tcp = boost::asio::ip::tcp;

namespace {

// Every socket and timer runs on one thread (the caller of run()); command
// bodies run on the core's pools and reach it through PageHub's posts.
class LoopbackTransport final : public Transport {
 public:
  explicit LoopbackTransport(LoopbackOptions options) : options_(options) {}

  int run(ShellCore& core, std::function<void()> setup_hook) override {
    core_ = &core;
    listen();
    identity_.token = new_session_token();

    core.set_event_listener([hub = hub_](std::string envelope) { hub->post_event(std::move(envelope)); },
                            [hub = hub_](std::vector<std::string>& envelopes) { hub->post_events(envelopes); });
    setup_hook();
    if (!io_.stopped()) {
      std::printf("Brimvale is running at http://127.0.0.1:%u/#token=%s\n", unsigned{identity_.port},
                  identity_.token.c_str());
      std::fflush(stdout);
      accept_next();
      serve();
    }
    hub_->shut();
    core.set_event_listener({});
    return exit_code_.load();
  }

  void quit(int exit_code) override {
    exit_code_.store(exit_code);
    io_.stop();
  }

 private:
  void listen() {
    boost::system::error_code ec;
    tcp::endpoint endpoint(net::ip::address_v4::loopback(), options_.port);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) throw ShellStartError("cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " + ec.message());
    identity_.port = acceptor_.local_endpoint().port();
  }

  void accept_next() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted) return;
      if (!ec) {
        // Calls and replies are small: do not let Nagle hold them back.
        socket.set_option(tcp::no_delay(true), ec);
        std::make_shared<HttpSession>(std::move(socket), *core_, hub_, identity_)->start();
      }
      accept_next();
    });
  }

  // A defect in a handler must not take the server down with it.
  void serve() {
    for (;;) {
      try {
        io_.run();
        return;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "[loopback] handler failed: %s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "[loopback] handler failed: (unknown cause)\n");
      }
    }
  }

  LoopbackOptions options_;
  net::io_context io_{1};
  tcp::acceptor acceptor_{io_};
  std::shared_ptr<PageHub> hub_ = std::make_shared<PageHub>(io_);
  LoopbackIdentity identity_;
  ShellCore* core_ = nullptr;
  std::atomic<int> exit_code_{0};
};

}  // namespace

std::unique_ptr<Transport> make_loopback_transport(LoopbackOptions options) {
  return std::make_unique<LoopbackTransport>(options);
}

}  // namespace brimvale
