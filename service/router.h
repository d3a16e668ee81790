#pragma once

#include <string>

#include "server/http_types.h"
#include "server/service_context.h"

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

}  // namespace brimvale::cloud
