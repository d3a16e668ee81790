#pragma once
// What the loopback server does with one HTTP request, decided from its
// headers before any work. The checks guard a bridge that can run SQL, write
// files and drive a roaster, reachable by anything on this machine:
//   1. Host must be 127.0.0.1:<port>, else 421: a page on another site that
//      rebinds its DNS name to 127.0.0.1 still sends its own name here.
//   2. A WebSocket upgrade is admitted only at /ipc (404), from the page's
//      own origin http://127.0.0.1:<port> (403: another site's page may open
//      sockets to us), with the token as subprotocol (401).
//   3. Plain HTTP only reads embedded files: GET and HEAD (405 otherwise);
//      /ipc without an upgrade answers 426, no command runs over plain HTTP.

#include <cstdint>
#include <string>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

namespace brimvale {

struct LoopbackIdentity {
  std::uint16_t port = 0;
  std::string token;
};

struct Admission {
  enum class Kind { serve_file, open_page, refuse };
  Kind kind = Kind::refuse;
  boost::beast::http::status status = boost::beast::http::status::ok;  // for refuse
  std::string detail;       // refuse: the response text; open_page: the accepted subprotocol
  std::string asset_path;   // serve_file: the URL path without its query
};

Admission admit_request(const boost::beast::http::request<boost::beast::http::string_body>& request,
                        const LoopbackIdentity& identity);

}  // namespace brimvale
