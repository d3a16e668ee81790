#pragma once

#include <string>

#include "context/service_context.h"
#include "server/http_types.h"
#include "server/request_handler.h"

namespace brimvale::cloud {

// Answers one plain HTTP request (everything but the realtime upgrade),
// including CORS preflights and headers.
HttpResponse route_request(ServiceContext& context, const HttpRequest& request, const std::string& client_address);

// Whether the realtime upgrade may proceed: the key in the query, vsn 1.0.0,
// and an allowed Origin when the client sends one.
std::optional<HttpResponse> refuse_realtime_upgrade(const ServiceContext& context, const HttpRequest& request);

// Access-Control-Allow-Origin and the exposed headers for an allowed origin.
void add_cors_headers(const ServiceContext& context, std::string_view origin, HttpResponse& response);

inline constexpr std::string_view realtime_socket_path = "/realtime/v1/websocket";

// The routing table the connections answer through: auth, tables and
// broadcasts over HTTP, realtime sessions over WebSocket.
class Router final : public RequestHandler {
 public:
  explicit Router(ServiceContext& context) : context_(context) {}

  HttpResponse answer(const HttpRequest& request, const std::string& client_address) override;
  void add_cors_headers(std::string_view origin, HttpResponse& response) override;
  bool serves_socket(const HttpRequest& upgrade) const override;
  std::optional<HttpResponse> open_socket(boost::beast::tcp_stream& stream, HttpRequest upgrade,
                                          ConnectionLimits::Slot connection) override;

 private:
  ServiceContext& context_;
};

}  // namespace brimvale::cloud
