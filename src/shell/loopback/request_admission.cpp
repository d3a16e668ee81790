/*
 * Sorts one request into refuse, open_page or serve_file through a chain of early returns, using
 * nothing but the request and the identity. The host comparison comes first, so a request under
 * another name gets no further. The upgrade branch returns on every path, which leaves the method
 * and file rules after it to plain HTTP alone.
 */
#include "shell/loopback/request_admission.h"

#include <boost/beast/websocket/rfc6455.hpp>

#include "shell/loopback/session_token.h"

namespace brimvale {

namespace http = boost::beast::http;

namespace {

constexpr std::string_view ipc_path = "/ipc";

Admission refuse(http::status status, std::string detail) {
  return {Admission::Kind::refuse, status, std::move(detail), {}};
}

}  // namespace

Admission admit_request(const http::request<http::string_body>& request, const LoopbackIdentity& identity) {
  // Browsers leave the port out of Host and Origin when it is HTTP's own.
  const std::string origin = identity.port == 80 ? "127.0.0.1" : "127.0.0.1:" + std::to_string(identity.port);
  if (request[http::field::host] != origin) {
    return refuse(http::status::misdirected_request, "This server answers only to http://" + origin + "/\n");
  }

  std::string_view target = request.target();
  if (target.empty() || target.front() != '/') return refuse(http::status::bad_request, "Bad request target\n");
  // Without a '?' find gives npos and substr keeps the whole target. "/ipc?x=1" becomes "/ipc", so
  // a query changes neither the route nor asset_path.
  std::string_view path = target.substr(0, target.find('?'));

  if (boost::beast::websocket::is_upgrade(request)) {
    if (path != ipc_path) return refuse(http::status::not_found, "No WebSocket here\n");
    if (request[http::field::origin] != "http://" + origin) {
      return refuse(http::status::forbidden, "Foreign origin\n");
    }
    auto subprotocol = matching_subprotocol(request[http::field::sec_websocket_protocol], identity.token);
    if (!subprotocol) return refuse(http::status::unauthorized, "Missing or wrong session token\n");
    // The accepted item goes back whole, prefix included, because a WebSocket server must answer
    // with a subprotocol exactly as the client offered it.
    return {Admission::Kind::open_page, http::status::switching_protocols, std::move(*subprotocol), {}};
  }

  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    return refuse(http::status::method_not_allowed, "Only GET and HEAD are served\n");
  }
  if (path == ipc_path) return refuse(http::status::upgrade_required, "Commands are accepted over the WebSocket only\n");
  return {Admission::Kind::serve_file, http::status::ok, {}, std::string(path)};
}

}  // namespace brimvale
