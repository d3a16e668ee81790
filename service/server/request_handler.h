#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/beast/core/tcp_stream.hpp>

#include "server/connection_limits.h"
#include "server/http_types.h"

namespace brimvale::cloud {

// What the connections hand their requests to: the routing table above the
// plumbing. Called on the connection's strand, from many connections at once.
class RequestHandler {
 public:
  virtual ~RequestHandler() = default;

  // Answers one plain HTTP request.
  virtual HttpResponse answer(const HttpRequest& request, const std::string& client_address) = 0;

  // CORS headers for a response the connection writes itself (a request too large).
  virtual void add_cors_headers(std::string_view origin, HttpResponse& response) = 0;

  // Whether this WebSocket upgrade is one the handler serves.
  virtual bool serves_socket(const HttpRequest& upgrade) const = 0;

  // Answers a refusal to send, or takes the stream over, with the
  // connection's place under the caps (held as long as the socket lives), and
  // answers nothing.
  virtual std::optional<HttpResponse> open_socket(boost::beast::tcp_stream& stream, HttpRequest upgrade,
                                                  ConnectionLimits::Slot connection) = 0;
};

}  // namespace brimvale::cloud
