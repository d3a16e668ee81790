/*
 * Turns a plain HTTP request into a response and a WebSocket upgrade into a realtime session. For
 * plain requests, Router::answer settles the client address, then route_request picks a handler by
 * path, converts a thrown exception into a 500 and adds the common headers to whatever came back.
 * Upgrades go through serves_socket, which matches the path, and open_socket, which hands over the
 * stream only after the checks pass. Both ways work on the ServiceContext that Router holds by
 * reference, so the context must outlive it.
 */
#include "router.h"

#include <cstdio>
#include <iterator>

#include <nlohmann/json.hpp>

#include "auth/auth_api.h"
#include "common/random_text.h"
#include "realtime/broadcast_api.h"
#include "realtime/realtime_session.h"
#include "rest/rest_api.h"

namespace brimvale::cloud {

namespace {

using json = nlohmann::json;

constexpr const char* allowed_headers =
    "authorization, apikey, content-type, x-client-info, x-supabase-api-version, accept-profile, content-profile, "
    "prefer, x-retry-count, accept";
constexpr const char* allowed_methods = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
constexpr const char* exposed_headers = "X-Supabase-Api-Version, Content-Range";

constexpr std::size_t max_address_length = 64;

// The client's address as the trusted proxy in front reports it: the last
// entry of the header's whole list (every line of it joined in order), the one
// that proxy wrote itself; a line the client sent before the one the proxy
// appended is never read. Without the option, or without a usable entry, the
// peer of the connection.
std::string client_address_of(const ServiceOptions& options, const HttpRequest& request, const std::string& peer) {
  if (options.client_address_header.empty()) return peer;
  auto [first, end] = request.equal_range(options.client_address_header);
  if (first == end) return peer;
  // equal_range keeps header lines in the order received, so the one before `end` is the last.
  // From "a, b" the code below keeps " b" and trims it to "b".
  std::string_view value = std::prev(end)->value();
  std::size_t comma = value.rfind(',');
  if (comma != std::string_view::npos) value.remove_prefix(comma + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  // A list ending in a comma trims to nothing and gives the peer. The length cap bounds the string
  // that the handlers receive as the address.
  if (value.empty() || value.size() > max_address_length) return peer;
  return std::string(value);
}

HttpResponse not_found() { return json_response(404, json{{"message", "Not found"}}.dump()); }

HttpResponse preflight(const ServiceContext& context, const HttpRequest& request) {
  HttpResponse response{http::status::no_content, 11};
  std::string_view origin = header_value(request, "origin");
  // An origin that is not allowed still gets the 204, but without these headers or the
  // Access-Control-Allow-Origin that route_request adds later, so the browser holds back the real
  // request.
  if (!origin.empty() && context.origins.allows_origin(origin)) {
    response.set(http::field::access_control_allow_headers, allowed_headers);
    response.set(http::field::access_control_allow_methods, allowed_methods);
    response.set(http::field::access_control_max_age, "600");
  }
  return response;
}

HttpResponse dispatch(ServiceContext& context, const HttpRequest& request, const std::string& client_address) {
  std::string_view path = target_path(request.target());
  // Decided before the path is looked at, so a preflight to an unknown path gets 204 and not 404.
  // No key is asked for, since browsers send preflights without credentials.
  if (request.method() == http::verb::options) return preflight(context, request);
  constexpr std::string_view auth_prefix = "/auth/v1";
  constexpr std::string_view rest_prefix = "/rest/v1/";
  // The two prefixes differ in their last slash: "/auth/v1/token" is handed on as "/token", but
  // "/rest/v1/items" as "items". The handlers depend on that difference.
  if (path.starts_with(auth_prefix)) {
    return handle_auth_request(context, request, path.substr(auth_prefix.size()), client_address);
  }
  if (path.starts_with(rest_prefix)) {
    return handle_rest_request(context, request, path.substr(rest_prefix.size()), client_address);
  }
  if (path == "/realtime/v1/api/broadcast" && request.method() == http::verb::post) {
    return handle_broadcast_request(context, request);
  }
  return not_found();
}

}  // namespace

void add_cors_headers(const ServiceContext& context, std::string_view origin, HttpResponse& response) {
  // Set even when the origin is refused or absent, because the headers below depend on it: without
  // Vary, a cache could replay one origin's answer to another.
  response.set(http::field::vary, "Origin");
  if (origin.empty() || !context.origins.allows_origin(origin)) return;
  response.set(http::field::access_control_allow_origin, origin);
  response.set(http::field::access_control_expose_headers, exposed_headers);
}

HttpResponse route_request(ServiceContext& context, const HttpRequest& request, const std::string& client_address) {
  HttpResponse response;
  try {
    response = dispatch(context, request, client_address);
  } catch (const std::exception& e) {
    // The exception's text goes to stderr only; the client gets a fixed message.
    std::fprintf(stderr, "[cloud] %s %s failed: %s\n", std::string(request.method_string()).c_str(),
                 std::string(target_path(request.target())).c_str(), e.what());
    response = json_response(500, json{{"message", "internal error"}}.dump());
  }
  response.set(http::field::server, "brimvale-cloud");
  // Placed after the try block so that the 500 carries the CORS headers too and a page can read
  // the error.
  add_cors_headers(context, header_value(request, "origin"), response);
  response.version(request.version());
  return response;
}

std::optional<HttpResponse> refuse_realtime_upgrade(const ServiceContext& context, const HttpRequest& request) {
  std::string key = query_value(request.target(), "apikey");
  if (!equal_in_constant_time(key, context.options.publishable_key)) {
    return json_response(401, json{{"message", "Invalid API key"}}.dump());
  }
  if (query_value(request.target(), "vsn") != "1.0.0") {
    return json_response(400, json{{"message", "only vsn=1.0.0 (JSON frames) is supported"}}.dump());
  }
  // Browsers do not apply CORS to WebSockets, so the origin has to be checked here. Clients
  // outside a browser usually send none and pass on the key and version alone.
  std::string_view origin = header_value(request, "origin");
  if (!origin.empty() && !context.origins.allows_origin(origin)) {
    return json_response(403, json{{"message", "origin not allowed"}}.dump());
  }
  return std::nullopt;
}

HttpResponse Router::answer(const HttpRequest& request, const std::string& client_address) {
  // The `client_address` passed in is the peer of the connection; client_address_of may replace it
  // with the proxy's entry.
  return route_request(context_, request, client_address_of(context_.options, request, client_address));
}

void Router::add_cors_headers(std::string_view origin, HttpResponse& response) {
  // The qualification is needed: inside the class the member of the same name hides the free
  // function.
  cloud::add_cors_headers(context_, origin, response);
}

bool Router::serves_socket(const HttpRequest& upgrade) const {
  return target_path(upgrade.target()) == realtime_socket_path;
}

std::optional<HttpResponse> Router::open_socket(boost::beast::tcp_stream& stream, HttpRequest upgrade,
                                                ConnectionLimits::Slot connection) {
  // Checked before the stream is moved, since the caller writes a refusal on that same stream.
  // Once nullopt is returned, the stream belongs to the session.
  if (auto refusal = refuse_realtime_upgrade(context_, upgrade)) return refusal;
  std::make_shared<RealtimeSession>(std::move(stream), context_, std::move(connection))->accept(std::move(upgrade));
  return std::nullopt;
}

}  // namespace brimvale::cloud
