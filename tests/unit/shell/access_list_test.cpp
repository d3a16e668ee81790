/*
 * Checks how an AccessList decides whether a window may run a command, first with the
 * application's default list and then with small lists built by hand. A check takes a command key,
 * a window label and a webview label, and gives allowed, not allowed or not found. The remaining
 * tests cover the URL patterns for the opener, the glob matching and the wording of the two
 * refusal messages.
 */
#include "shell/access_list.h"

#include <gtest/gtest.h>

namespace brimvale {
namespace {

TEST(AccessList, GrantsExactlyTheHundredCommandsToMain) {
  const AccessList acl = AccessList::application_default();
  EXPECT_EQ(acl.allowed().size(), 100u);
  std::map<std::string, int> per_module;
  for (const auto& [key, grants] : acl.allowed()) {
    const auto bar = key.find('|');
    // Keys have the form "plugin:module|command", and 7 is the length of "plugin:". For
    // "plugin:app|name" the bar is at 10, so substr(7, 3) gives "app".
    ++per_module[key.substr(7, bar - 7)];
    for (const AccessGrant& g : grants) {
      EXPECT_EQ(g.windows, std::vector<std::string>{"main"}) << key;
      // An empty webview list means no limit by webview, as the test on webview lists shows.
      EXPECT_TRUE(g.webviews.empty()) << key;
    }
  }
  // The counts add up to the 100 keys above, so a command granted or removed in the defaults has
  // to be reflected in both places.
  EXPECT_EQ(per_module, (std::map<std::string, int>{{"app", 7},
                                                    {"dialog", 5},
                                                    {"event", 4},
                                                    {"image", 5},
                                                    {"menu", 22},
                                                    {"opener", 2},
                                                    {"path", 8},
                                                    {"process", 2},
                                                    {"resources", 1},
                                                    {"tray", 11},
                                                    {"webview", 4},
                                                    {"window", 29}}));
  // One key can hold several grants. The table above counts keys, so these second grants do not
  // raise the 5 for dialog.
  EXPECT_EQ(acl.allowed().at("plugin:dialog|confirm").size(), 2u);
  EXPECT_EQ(acl.allowed().at("plugin:dialog|message").size(), 2u);
}

TEST(AccessList, Decisions) {
  const AccessList acl = AccessList::application_default();
  // NotAllowed means the module is known but no grant fits, whether the window or the command is
  // the reason. NotFound covers an unknown module, a key without a command and a key without the
  // plugin form. The haptics row shows that a module can be known without having a single grant,
  // and "Dialog" that names are matched with their case.
  struct Case {
    const char* key;
    const char* window;
    AccessDecision expected;
  } cases[] = {
      {"plugin:process|exit", "main", AccessDecision::Allowed},
      {"plugin:process|exit", "settings", AccessDecision::NotAllowed},
      {"plugin:dialog|confirm", "main", AccessDecision::Allowed},
      {"plugin:dialog|open", "main", AccessDecision::Allowed},
      {"plugin:event|listen", "main", AccessDecision::Allowed},
      {"plugin:path|resolve_directory", "main", AccessDecision::Allowed},
      {"plugin:window|set_theme", "main", AccessDecision::Allowed},
      {"plugin:menu|set_as_app_menu", "main", AccessDecision::Allowed},
      {"plugin:haptics|impact_feedback", "main", AccessDecision::NotAllowed},
      {"plugin:window|set_title", "main", AccessDecision::NotAllowed},  // known module, not granted
      {"plugin:nosuch|thing", "main", AccessDecision::NotFound},
      {"plugin:dialog", "main", AccessDecision::NotFound},
      {"plugin:dialog|", "main", AccessDecision::NotFound},
      {"plugin:Dialog|open", "main", AccessDecision::NotFound},
      {"db_query", "main", AccessDecision::NotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " from " + c.window);
    // The same label serves as window and webview, so these rows do not test the two apart.
    EXPECT_EQ(acl.check(c.key, c.window, c.window), c.expected);
  }
}

TEST(AccessList, DeniedListWinsOverGrants) {
  const AccessGrant any{{"*"}, {}};
  // The same grant for all windows is placed in the allowed map and in the denied map, so only the
  // precedence of the denied one can explain the refusal. The third argument names the known
  // modules; without "process" there the answer could be NotFound instead.
  AccessList acl({{"plugin:process|exit", {any}}}, {{"plugin:process|exit", {any}}}, {"process"}, {});
  EXPECT_EQ(acl.check("plugin:process|exit", "main", "main"), AccessDecision::NotAllowed);
}

TEST(AccessList, WebviewListLimitsAGrantWhenNotEmpty) {
  // Both lists have to match, each against its own label. Window "main" with webview "other" fails
  // on the webview alone, while window "mars" passes because it fits "ma*" and its webview is
  // "main".
  AccessList acl({{"plugin:app|name", {AccessGrant{{"ma*"}, {"main"}}}}}, {}, {"app"}, {});
  EXPECT_EQ(acl.check("plugin:app|name", "main", "main"), AccessDecision::Allowed);
  EXPECT_EQ(acl.check("plugin:app|name", "main", "other"), AccessDecision::NotAllowed);
  EXPECT_EQ(acl.check("plugin:app|name", "mars", "main"), AccessDecision::Allowed);
}

TEST(AccessList, OpenerUrlAllowList) {
  const AccessList acl = AccessList::application_default();
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.com/a?b=c", true}, {"http://example.com", true}, {"mailto:roaster@example.com", true},
      {"tel:+15551234", true},             {"file:///etc/passwd", false}, {"ftp://example.com", false},
      {"javascript:alert(1)", false},      {"HTTPS://example.com", false}, {"http:/x", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(acl.opener_url_allowed(c.url), c.allowed) << c.url;
}

TEST(GlobMatch, Patterns) {
  // A pattern has to cover the whole text, so "main" does not match "main2". A star also stands
  // for an empty run, while a question mark needs exactly one character, which "min" lacks for
  // "m?in". In "axxbyyc" the two stars take "xx" and "yy"; without the final c there is no match.
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"main", "main", true},  {"main", "main2", false}, {"*", "", true},        {"*", "anything", true},
      {"m?in", "main", true},  {"m?in", "min", false},   {"a*b*c", "axxbyyc", true}, {"a*b*c", "axxbyy", false},
      {"*://*", "http://x", true}, {"", "", true},       {"", "x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
}

TEST(AccessList, Texts) {
  EXPECT_EQ(not_allowed_by_acl_message("plugin:haptics|impact_feedback"),
            "Command plugin:haptics|impact_feedback not allowed by ACL");
  // The command name goes into the message as it was sent, capitals included.
  EXPECT_EQ(command_not_found_message("DB_QUERY"), "Command DB_QUERY not found");
}

}  // namespace
}  // namespace brimvale
