#pragma once
// FrameSocket: the layer under a page's websocket::stream. Reads come
// straight from the TCP socket. Every write Beast makes (the upgrade answer,
// pings, pongs, close frames) goes through the page's PageWriter, the same
// ordered path the replies and events of other threads take, so no frame is
// ever cut into by another. Closing the socket, by Beast or by us, closes
// the writer first, so no thread writes to a descriptor that is gone.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include "shell/loopback/page_writer.h"

namespace brimvale {

class FrameSocket {
 public:
  using executor_type = boost::asio::ip::tcp::socket::executor_type;

  FrameSocket(boost::asio::ip::tcp::socket socket, std::shared_ptr<PageWriter> writer)
      : socket_(std::move(socket)), writer_(std::move(writer)) {}
  ~FrameSocket() { writer_->close(); }
  FrameSocket(const FrameSocket&) = delete;
  FrameSocket& operator=(const FrameSocket&) = delete;

  executor_type get_executor() noexcept { return socket_.get_executor(); }
  boost::asio::ip::tcp::socket& socket() { return socket_; }

  template <class MutableBuffers, class Handler>
  auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
    return socket_.async_read_some(buffers, std::forward<Handler>(handler));
  }

  // The bytes are copied (Beast's frames are small) and reported written
  // once they are all in the socket.
  template <class ConstBuffers, class Handler>
  auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
    return boost::asio::async_initiate<Handler, void(boost::system::error_code, std::size_t)>(
        [this](auto done, const ConstBuffers& buffers) {
          std::string bytes(boost::asio::buffer_size(buffers), '\0');
          boost::asio::buffer_copy(boost::asio::buffer(bytes), buffers);
          const std::size_t size = bytes.size();
          auto executor = boost::asio::get_associated_executor(done, socket_.get_executor());
          auto shared = std::make_shared<decltype(done)>(std::move(done));
          writer_->send(OutgoingFrame::control(std::move(bytes), [shared, executor, size](boost::system::error_code ec) {
            boost::asio::post(executor, [shared, ec, size] { std::move (*shared)(ec, ec ? 0 : size); });
          }));
        },
        handler, buffers);
  }

  // The writer first, then the socket.
  void close() {
    writer_->close();
    boost::system::error_code ignored;
    socket_.close(ignored);
  }
  void close_writer() { writer_->close(); }

 private:
  boost::asio::ip::tcp::socket socket_;
  std::shared_ptr<PageWriter> writer_;
};

// How Beast closes the lowest layer (a time-out, a failed close).
inline void beast_close_socket(FrameSocket& socket) { socket.close(); }

// The end of the closing handshake, after the close frame has gone out:
// TCP's own teardown, with the writer closed first.
template <class Handler>
void async_teardown(boost::beast::role_type role, FrameSocket& socket, Handler&& handler) {
  socket.close_writer();
  boost::beast::websocket::async_teardown(role, socket.socket(), std::forward<Handler>(handler));
}

inline void teardown(boost::beast::role_type role, FrameSocket& socket, boost::system::error_code& ec) {
  socket.close_writer();
  boost::beast::websocket::teardown(role, socket.socket(), ec);
}

}  // namespace brimvale
