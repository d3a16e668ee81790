/*
 * Feeds hand-built HTTP requests to admit_request and checks whether it serves a file, opens the
 * page's WebSocket or refuses with a given status. The tables start from one loopback identity, a
 * port and a token, from which the acceptable Host, Origin and subprotocol follow. Further tests
 * cover the default HTTP port and the strings an admission carries besides its verdict.
 */
#include "shell/loopback/request_admission.h"

#include <gtest/gtest.h>

namespace brimvale {
namespace {

namespace http = boost::beast::http;
using Kind = Admission::Kind;

const std::string token(64, 'c');
// This and good_protocol are built from token. Globals in one source file are initialized from top
// to bottom, so token has to stay above them.
const LoopbackIdentity identity{1430, token};
const std::string good_host = "127.0.0.1:1430";
const std::string good_origin = "http://127.0.0.1:1430";
const std::string good_protocol = "brimvale." + token;

struct Case {
  const char* name;
  http::verb method;
  std::string target;
  std::string host;
  bool upgrade;
  std::string origin;
  std::string protocol;
  Kind kind;
  // Compared for refusals alone; in the other rows it is just a filler.
  http::status status;
};

http::request<http::string_body> make_request(const Case& c) {
  http::request<http::string_body> request{c.method, c.target, 11};
  // An empty host, origin or protocol in a case means that the header is absent, not that it is
  // sent with an empty value.
  if (!c.host.empty()) request.set(http::field::host, c.host);
  if (c.upgrade) {
    // These four headers together form a WebSocket handshake; 13 is the protocol version of RFC
    // 6455.
    request.set(http::field::connection, "Upgrade");
    request.set(http::field::upgrade, "websocket");
    request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    request.set(http::field::sec_websocket_version, "13");
  }
  if (!c.origin.empty()) request.set(http::field::origin, c.origin);
  if (!c.protocol.empty()) request.set(http::field::sec_websocket_protocol, c.protocol);
  return request;
}

TEST(RequestAdmission, DecidesEveryRequestFromItsHeaders) {
  using S = http::status;
  const auto get = http::verb::get;
  // The refused upgrades to /ipc keep everything acceptable but one header, so the status tells
  // which check failed: 421 for the host, 403 for the origin, 401 for the token. The order of
  // checks shows too: a PUT to /ipc without an upgrade gets 405 for its method, not 426 for the
  // missing upgrade.
  const Case cases[] = {
      {"page", get, "/", good_host, false, "", "", Kind::serve_file, S::ok},
      {"asset with query", get, "/assets/a.js?v=1", good_host, false, "", "", Kind::serve_file, S::ok},
      {"head", http::verb::head, "/index.html", good_host, false, "", "", Kind::serve_file, S::ok},
      {"post", http::verb::post, "/", good_host, false, "", "", Kind::refuse, S::method_not_allowed},
      {"put to ipc", http::verb::put, "/ipc", good_host, false, "", "", Kind::refuse, S::method_not_allowed},
      {"ipc without upgrade", get, "/ipc", good_host, false, "", "", Kind::refuse, S::upgrade_required},
      {"no host", get, "/", "", false, "", "", Kind::refuse, S::misdirected_request},
      {"localhost name", get, "/", "localhost:1430", false, "", "", Kind::refuse, S::misdirected_request},
      {"rebound name", get, "/", "evil.example:1430", false, "", "", Kind::refuse, S::misdirected_request},
      {"other port", get, "/", "127.0.0.1:1431", false, "", "", Kind::refuse, S::misdirected_request},
      {"no port", get, "/", "127.0.0.1", false, "", "", Kind::refuse, S::misdirected_request},
      {"absolute target", get, "http://127.0.0.1:1430/", good_host, false, "", "", Kind::refuse, S::bad_request},
      {"page opens", get, "/ipc", good_host, true, good_origin, good_protocol, Kind::open_page, S::switching_protocols},
      {"upgrade elsewhere", get, "/", good_host, true, good_origin, good_protocol, Kind::refuse, S::not_found},
      {"upgrade, wrong host", get, "/ipc", "evil.example:1430", true, good_origin, good_protocol, Kind::refuse,
       S::misdirected_request},
      {"no origin", get, "/ipc", good_host, true, "", good_protocol, Kind::refuse, S::forbidden},
      {"foreign origin", get, "/ipc", good_host, true, "http://evil.example", good_protocol, Kind::refuse, S::forbidden},
      {"https origin", get, "/ipc", good_host, true, "https://127.0.0.1:1430", good_protocol, Kind::refuse,
       S::forbidden},
      {"null origin", get, "/ipc", good_host, true, "null", good_protocol, Kind::refuse, S::forbidden},
      {"no token", get, "/ipc", good_host, true, good_origin, "", Kind::refuse, S::unauthorized},
      {"wrong token", get, "/ipc", good_host, true, good_origin, "brimvale." + std::string(64, 'd'), Kind::refuse,
       S::unauthorized},
      {"bare token", get, "/ipc", good_host, true, good_origin, token, Kind::refuse, S::unauthorized},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Admission admission = admit_request(make_request(c), identity);
    EXPECT_EQ(admission.kind, c.kind);
    // The status of an admitted request is not pinned down here, so a change to it would go
    // unnoticed.
    if (c.kind == Kind::refuse) EXPECT_EQ(admission.status, c.status);
  }
}

TEST(RequestAdmission, OnPortEightyHostAndOriginCarryNoPort) {
  const LoopbackIdentity http_port{80, token};
  Case page{"", http::verb::get, "/ipc", "127.0.0.1", true, "http://127.0.0.1", good_protocol, Kind::open_page, {}};
  EXPECT_EQ(admit_request(make_request(page), http_port).kind, Kind::open_page);
  Case with_port{"", http::verb::get, "/", "127.0.0.1:80", false, "", "", Kind::refuse, {}};
  EXPECT_EQ(admit_request(make_request(with_port), http_port).status, http::status::misdirected_request);
}

TEST(RequestAdmission, NamesTheAssetPathAndTheAcceptedSubprotocol) {
  Case file{"", http::verb::get, "/fonts/G%65ist.woff2?x=1", good_host, false, "", "", Kind::serve_file, {}};
  // The query is cut off, but %65 is not turned into "e": whoever takes asset_path still has to
  // decode it.
  EXPECT_EQ(admit_request(make_request(file), identity).asset_path, "/fonts/G%65ist.woff2");
  Case page{"", http::verb::get, "/ipc", good_host, true, good_origin, "other, " + good_protocol, Kind::open_page, {}};
  // The page may offer several subprotocols. Of "other, brimvale.ccc…" only the matching entry is
  // handed on, as the handshake reply may name just one.
  EXPECT_EQ(admit_request(make_request(page), identity).detail, good_protocol);
}

}  // namespace
}  // namespace brimvale
