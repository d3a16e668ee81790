#include "shell/loopback/loopback_transport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
  // Asio opens and accepts sockets without close-on-exec. Ours are opened
  // with it, in the same call: a restart execs this program again, and must
  // neither find its port still held by the old listener nor keep the old
  // page's connection open; a program the opener starts must not hold them
  // either.
  void listen() {
    boost::system::error_code ec;
    tcp::endpoint endpoint(net::ip::address_v4::loopback(), options_.port);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) ec.assign(errno, boost::system::system_category());
    if (!ec) acceptor_.assign(endpoint.protocol(), fd, ec);
    if (ec && fd >= 0) ::close(fd);
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    // accept4 below must not block when another wake-up took the connection.
    if (!ec) acceptor_.non_blocking(true, ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) throw ShellStartError("cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " + ec.message());
    identity_.port = acceptor_.local_endpoint().port();
  }

  void accept_next() {
    acceptor_.async_wait(tcp::acceptor::wait_read, [this](boost::system::error_code ec) {
      if (ec == net::error::operation_aborted) return;
      if (!ec) take_connection();
      accept_next();
    });
  }

  void take_connection() {
    const int fd = ::accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;  // none waiting after all, aborted by the peer, or no descriptor left
    boost::system::error_code ec;
    tcp::socket socket(io_);
    socket.assign(tcp::v4(), fd, ec);
    if (ec) {
      ::close(fd);
      return;
    }
    // Calls and replies are small: do not let Nagle hold them back.
    socket.set_option(tcp::no_delay(true), ec);
    std::make_shared<HttpSession>(std::move(socket), *core_, hub_, identity_)->start();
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
