#pragma once
// HttpSession: one TCP connection before (or instead of) a WebSocket. Reads
// requests, admits or refuses them (request_admission.h), serves embedded
// files, and hands an admitted upgrade over to a PageSession.

#include <memory>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/message_generator.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "shell/loopback/request_admission.h"

namespace brimvale {

class PageHub;
class ShellCore;

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(boost::asio::ip::tcp::socket socket, ShellCore& core, std::shared_ptr<PageHub> hub,
              LoopbackIdentity identity);
  void start() { read_next(); }

 private:
  void read_next();
  void on_read(boost::beast::error_code ec);
  void respond(boost::beast::http::message_generator response, bool keep_alive);
  boost::beast::http::message_generator answer(const Admission& admission,
                                               const boost::beast::http::request<boost::beast::http::string_body>& request,
                                               bool keep_alive);

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::unique_ptr<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  ShellCore& core_;
  std::shared_ptr<PageHub> hub_;
  const LoopbackIdentity identity_;
};

}  // namespace brimvale
