// The loopback server as a browser page, or a hostile local program, meets
// it: brimvale --browser started as a child process, spoken to over
// 127.0.0.1 with hand-made HTTP and WebSocket requests.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/app_process.h"
#include "support/loopback_client.h"

namespace brimvale::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Starts the app once for the whole suite and sends it plain HTTP requests and WebSocket upgrades,
// checking statuses, replies and close codes. The process, its port and its token live in statics
// shared by the tests, so state carries over from one test to the next, and the process is checked
// before and after each test. The server serves one page socket at a time, so opening a page also
// ends the one before it. Tests that break a socket finish with a call over a fresh page. The cap
// below is 16 * 1,048,576 = 16,777,216 bytes.
constexpr std::size_t max_message_bytes = std::size_t{16} << 20;

class LoopbackSecurity : public ::testing::Test {
 protected:
  // A failed start leaves an empty BrowserApp whose process is null. The reason is kept in
  // setup_failure_, so that SetUp can report it in each test.
  static void SetUpTestSuite() {
    std::string why_not;
    app_ = start_browser_app(&why_not).value_or(BrowserApp{});
    if (!app_.process) setup_failure_ = why_not;
  }
  // Replaces the app while the test framework still runs, so that its process handle is not left
  // to static destruction.
  static void TearDownTestSuite() { app_ = BrowserApp{}; }

  // The order matters: after a failed start process is null, and the first ASSERT returns before
  // the second one dereferences it. A fatal failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(setup_failure_.empty()) << setup_failure_;
    ASSERT_TRUE(app_.process->running()) << "brimvale has ended";
  }
  // Catches a request that was answered as expected but brought the server down, and charges it to
  // the test that sent it.
  void TearDown() override { EXPECT_TRUE(app_.process->running()) << "brimvale ended during the test"; }

  static std::string host() { return "127.0.0.1:" + std::to_string(app_.port); }
  // Headers the server admits. The refusal cases copy them and spoil one field, so that a status
  // can be traced to that field.
  static UpgradeHeaders good() { return page_headers(app_.port, app_.token); }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value; callers must
  // check the pointer themselves. A page opened earlier is closed by the server as soon as this
  // one is admitted.
  static std::unique_ptr<PageClient> open_page() {
    PageClient::Opened opened = PageClient::open(app_.port, good());
    EXPECT_EQ(opened.status, 101u);
    return std::move(opened.client);
  }
  // One call answered over a fresh page: the server still works.
  static void expect_serving() {
    auto page = open_page();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->send_text(R"({"id":1,"cmd":"serial_list_ports","args":{}})"));
    auto reply = page->read();
    ASSERT_TRUE(reply);
    // Compares parsed JSON, so key order and spacing do not matter. The empty list means that the
    // app must report no serial ports.
    EXPECT_EQ(json::parse(*reply), json::parse(R"({"id":1,"ok":true,"value":[]})"));
  }

  static inline BrowserApp app_;
  // Empty means that the app started.
  static inline std::string setup_failure_;
};

TEST_F(LoopbackSecurity, ServesTheEmbeddedPageOverGetAndHead) {
  HttpAnswer page = http_request(app_.port, "GET", "/", {{"Host", host()}});
  EXPECT_EQ(page.status, 200u);
  EXPECT_EQ(page.headers["content-type"], "text/html");
  EXPECT_NE(page.body.find("<title>Brimvale</title>"), std::string::npos);
  EXPECT_EQ(page.headers.count("content-security-policy"), 0u);

  HttpAnswer head = http_request(app_.port, "HEAD", "/index.html", {{"Host", host()}});
  EXPECT_EQ(head.status, 200u);
  // HEAD must announce the length that GET delivers while sending no body, so the size comes from
  // the page fetched above.
  EXPECT_EQ(head.headers["content-length"], std::to_string(page.body.size()));
  EXPECT_TRUE(head.body.empty());

  // A path that names no embedded file gets the start page with 200, not 404, and the query string
  // does not change that.
  HttpAnswer fallback = http_request(app_.port, "GET", "/settings?tab=1", {{"Host", host()}});
  EXPECT_EQ(fallback.status, 200u);
  EXPECT_EQ(fallback.body, page.body);
}

TEST_F(LoopbackSecurity, RefusesPlainHttpThatIsNotAFileRead) {
  struct Case {
    const char* name;
    const char* method;
    const char* target;
    std::string host;
    unsigned status;
  };
  // A foreign or absent Host gives 421, a wrong method 405, and a plain GET of the socket path
  // 426. POST to /ipc expects 405, so there the method decides before the missing upgrade does.
  const Case cases[] = {
      {"rebound host name", "GET", "/", "attacker.example:" + std::to_string(app_.port), 421},
      {"localhost is another origin", "GET", "/", "localhost:" + std::to_string(app_.port), 421},
      {"no host", "GET", "/", "", 421},
      {"post", "POST", "/", host(), 405},
      {"command over post", "POST", "/ipc", host(), 405},
      {"ipc without upgrade", "GET", "/ipc", host(), 426},
      {"delete", "DELETE", "/index.html", host(), 405},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> headers;
    // An empty host stands for a request whose header map has no Host entry at all.
    if (!c.host.empty()) headers["Host"] = c.host;
    HttpAnswer answer = http_request(app_.port, c.method, c.target, headers);
    EXPECT_EQ(answer.status, c.status);
  }
  // A command body sent over plain HTTP runs nothing: the answer is the refusal.
  HttpAnswer call = http_request(app_.port, "POST", "/ipc",
                                 {{"Host", host()}, {"Content-Type", "application/json"}});
  EXPECT_EQ(call.status, 405u);
}

TEST_F(LoopbackSecurity, AdmitsOnlyTheOwnOriginWithTheToken) {
  const std::string port = std::to_string(app_.port);
  std::string wrong_token = app_.token;
  // Changes one character and keeps the length: '0' becomes '1' and anything else becomes '0', so
  // the result differs from the real token whatever it holds.
  wrong_token[10] = wrong_token[10] == '0' ? '1' : '0';
  struct Case {
    const char* name;
    UpgradeHeaders headers;
    unsigned status;
  };
  UpgradeHeaders g = good();
  // A bad token gives 401, a bad origin 403, a bad host 421 and a wrong path 404. The truncated
  // case needs a token longer than 63 characters, or substr would return it whole.
  const Case cases[] = {
      {"no token", {g.host, g.origin, ""}, 401},
      {"wrong token", {g.host, g.origin, "brimvale." + wrong_token}, 401},
      {"token without prefix", {g.host, g.origin, app_.token}, 401},
      {"truncated token", {g.host, g.origin, "brimvale." + app_.token.substr(0, 63)}, 401},
      {"foreign origin", {g.host, "http://attacker.example", g.subprotocol}, 403},
      {"no origin", {g.host, "", g.subprotocol}, 403},
      {"origin on another port", {g.host, "http://127.0.0.1:1", g.subprotocol}, 403},
      {"rebound host name", {"attacker.example:" + port, g.origin, g.subprotocol}, 421},
      {"socket elsewhere", {g.host, g.origin, g.subprotocol, "/"}, 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageClient::Opened opened = PageClient::open(app_.port, c.headers);
    EXPECT_EQ(opened.status, c.status);
    EXPECT_FALSE(opened.client);
  }
  // A client may offer several subprotocols. The server has to find the token entry behind "chat"
  // and name that entry in its answer.
  PageClient::Opened admitted = PageClient::open(app_.port, {g.host, g.origin, "chat, " + g.subprotocol});
  EXPECT_EQ(admitted.status, 101u);
  EXPECT_EQ(admitted.subprotocol, g.subprotocol);
  ASSERT_TRUE(admitted.client);
}

TEST_F(LoopbackSecurity, MalformedMessagesGetAnErrorReplyOrAClose) {
  // All of these go over one socket, so each error reply must also leave it open for the next
  // message. The last entry is a single quote character, an unterminated JSON string.
  const char* const replies_expected[] = {
      "not json",
      "{}",
      "[1,2]",
      R"({"id":5})",
      R"({"id":6,"cmd":42})",
      R"({"id":7,"cmd":"db_query","args":"not an object"})",
      R"({"id":8,"cmd":"no_such_command","args":{}})",
      R"({"id":9,"cmd":"plugin:haptics|impact_feedback","args":{}})",
      "\"",
  };
  auto page = open_page();
  ASSERT_TRUE(page);
  for (const char* message : replies_expected) {
    SCOPED_TRACE(message);
    ASSERT_TRUE(page->send_text(message));
    auto reply = page->read();
    ASSERT_TRUE(reply) << "no reply, close code " << page->close_code();
    json parsed = json::parse(*reply);
    EXPECT_EQ(parsed["ok"], false);
    // The key must be there even when the message carried no id, as with "not json"; its value is
    // not checked.
    EXPECT_TRUE(parsed.contains("id"));
    EXPECT_TRUE(parsed["error"].is_string());
  }

  // A call as a binary frame of UTF-8 text (how the page sends long ones) is
  // answered like a text frame.
  ASSERT_TRUE(page->send_binary(R"({"id":10,"cmd":"plugin:app|version","args":{}})"));
  auto reply = page->read();
  ASSERT_TRUE(reply) << "no reply, close code " << page->close_code();
  EXPECT_EQ(json::parse(*reply)["id"], 10);

  // Bytes that are not UTF-8: the socket is closed (1007), the server goes on.
  ASSERT_TRUE(page->send_binary(std::string("\x00\xff\x02", 3)));
  // An empty read means that no reply came before the close. The three bytes were built with an
  // explicit length because the first one is zero and would end a C string.
  EXPECT_FALSE(page->read());
  EXPECT_EQ(page->close_code(), 1007);
  expect_serving();
}

TEST_F(LoopbackSecurity, InvalidUtf8TextClosesThePage) {
  auto page = open_page();
  ASSERT_TRUE(page);
  // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8. The JSON around them is well formed, so
  // the encoding is the one fault.
  ASSERT_TRUE(page->send_text("{\"id\":1,\"cmd\":\"\xff\xfe\"}"));
  EXPECT_FALSE(page->read());
  EXPECT_EQ(page->close_code(), 1007);
  expect_serving();
}

TEST_F(LoopbackSecurity, AMessageOverTheCapIsRefusedOneAtTheCapIsAnswered) {
  {
    auto page = open_page();
    ASSERT_TRUE(page);
    // {"id":1,"cmd":"db_query","args":{"request":{"sql":"<padding>","params":[]}}}
    const std::string head = R"({"id":1,"cmd":"db_query","args":{"request":{"sql":")";
    const std::string tail = R"(","params":[]}}})";
    // Pads the sql string with blanks to land exactly on the cap: 16,777,216 - 51 (head) - 16
    // (tail) = 16,777,149 spaces.
    std::string at_cap = head + std::string(max_message_bytes - head.size() - tail.size(), ' ') + tail;
    ASSERT_EQ(at_cap.size(), max_message_bytes);
    ASSERT_TRUE(page->send_text(at_cap));
    auto reply = page->read(30s);
    ASSERT_TRUE(reply) << "close code " << page->close_code();
    // The id alone is checked: an answer of either kind shows that the message was accepted,
    // whatever the database makes of blank SQL.
    EXPECT_EQ(json::parse(*reply)["id"], 1);
  }
  {
    auto page = open_page();
    ASSERT_TRUE(page);
    // One byte over the cap. The result of the send is not checked, since the server may close
    // while the message is still on its way; the close code 1009 (message too big) is what counts.
    page->send_text(std::string(max_message_bytes + 1, ' '));
    EXPECT_FALSE(page->read(30s));
    EXPECT_EQ(page->close_code(), 1009);
  }
  expect_serving();
}

TEST_F(LoopbackSecurity, ANewPageReplacesTheOldOne) {
  auto older = open_page();
  ASSERT_TRUE(older);
  ASSERT_TRUE(older->send_text(R"({"id":1,"cmd":"serial_list_ports","args":{}})"));
  // Takes the reply off the older socket first, so that the empty read further down can mean a
  // close and not a leftover message.
  ASSERT_TRUE(older->read());
  auto newer = open_page();
  ASSERT_TRUE(newer);
  EXPECT_FALSE(older->read());
  EXPECT_EQ(older->close_code(), 4000);
  EXPECT_EQ(older->close_reason(), "another page took over");

  // Events go to the live page only.
  ASSERT_TRUE(newer->send_text(
      R"({"id":2,"cmd":"plugin:event|emit","args":{"event":"roasting:status","payload":{"status":"x"}}})"));
  bool got_reply = false;
  bool got_event = false;
  // The reply and the event may arrive in either order, so two messages are read and told apart by
  // the "event" key. Two of the same kind leave one flag false.
  for (int i = 0; i < 2; ++i) {
    auto message = newer->read();
    ASSERT_TRUE(message);
    json parsed = json::parse(*message);
    if (parsed.contains("event")) {
      got_event = true;
      EXPECT_EQ(parsed["event"], "roasting:status");
      EXPECT_EQ(parsed["payload"], json::parse(R"({"status":"x"})"));
    } else {
      got_reply = parsed == json::parse(R"({"id":2,"ok":true,"value":null})");
    }
  }
  EXPECT_TRUE(got_reply);
  EXPECT_TRUE(got_event);
}

TEST_F(LoopbackSecurity, PrintsOnlyItsAddressLine) {
  // ASSERT guards the index below. In the default order this test runs last, so the count also
  // covers anything printed during the tests before it.
  ASSERT_EQ(app_.process->lines().size(), 1u);
  EXPECT_EQ(app_.process->lines()[0],
            "Brimvale is running at http://127.0.0.1:" + std::to_string(app_.port) + "/#token=" + app_.token);
}

}  // namespace
}  // namespace brimvale::test
