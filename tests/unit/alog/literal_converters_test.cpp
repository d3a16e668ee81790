#include "alog/literal_converters.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace brimvale {
namespace {

struct Case {
  const char* input;
  const char* expected;
};

TEST(PythonLiteralToJson, RewritesStringsAndWords) {
  const Case cases[] = {
      {"{'a': True, 'b': [1, None], 'c': False}", R"({"a": true, "b": [1, null], "c": false})"},
      // Glued words stay; a word ending the text converts.
      {"[TrueColor, None_1, False2, True]", "[TrueColor, None_1, False2, true]"},
      // Nothing before the word is examined on this side.
      {"xTrue", "xtrue"},
      // A word right after non-ASCII text is recognised as after ASCII.
      {"{'원두': None, 'é':True}", R"({"원두": null, "é":true})"},
      // A non-ASCII letter after the word glues it.
      {"Trueé Noneß None가", "Trueé Noneß None가"},
      // A double quote inside a single-quoted string is escaped.
      {"'say \"hi\"'", R"("say \"hi\"")"},
      // An unterminated string is closed at the end.
      {"'abc", R"("abc")"},
      // Tuples and the float words are copied; the JSON reader rejects them.
      {"(1, 2) nan inf", "(1, 2) nan inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(python_literal_to_json(c.input), c.expected);
  }
}

// What repr() writes for strings: double quotes around text holding a single
// quote, and \', \xNN, \uXXXX, \UXXXXXXXX escapes.
TEST(PythonLiteralToJson, ReadsEveryStringReprWrites) {
  struct StringCase {
    const char* input;
    std::string expected;
  } const cases[] = {
      {R"("it's")", "it's"},
      {R"('it\'s "x"')", "it's \"x\""},
      {R"('caf\xe9\xa0')", "caf\xC3\xA9\xC2\xA0"},
      {R"('\u200b|\u00e9')", "\xE2\x80\x8B|\xC3\xA9"},
      {R"('\U0001f600')", "\xF0\x9F\x98\x80"},
      {R"('tab\tnl\nback\\slash')", "tab\tnl\nback\\slash"},
      {R"('\a\v\0\101')", "\x07\x0B" + std::string(1, '\0') + "A"},
      // Python keeps the backslash of an escape it does not know.
      {R"('C:\path')", "C:\\path"},
      // Inside a double-quoted string a single quote is text and True is kept.
      {R"("a 'True' b")", "a 'True' b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string json = python_literal_to_json(c.input);
    const auto value = nlohmann::json::parse(json, nullptr, false);
    ASSERT_TRUE(value.is_string()) << json;
    EXPECT_EQ(value.get<std::string>(), c.expected);
  }
}

TEST(PythonLiteralToJson, KeepsJsonSyntaxLogsAsTheyAre) {
  const std::string json = R"({"title": "A \"quoted\" \/ True \ud83d\ude00", "x": [1.5, true, null]})";
  EXPECT_EQ(python_literal_to_json(json), json);
}

TEST(PythonLiteralToJson, LeavesInvalidEscapesForTheReader) {
  for (const char* text : {R"('\x4')", R"('\N{DASH}')", R"('\U00110000')"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(nlohmann::json::parse(python_literal_to_json(text), nullptr, false).is_discarded());
  }
}

TEST(JsonToPythonLiteral, RewritesStringsAndWords) {
  const Case cases[] = {
      {R"({"a": true, "b": [1, null], "c": false})", "{'a': True, 'b': [1, None], 'c': False}"},
      {R"({"title": "it's", "q": "say \"hi\"", "n": "a\nb"})",
       R"({'title': 'it\'s', 'q': 'say "hi"', 'n': 'a\nb'})"},
      // The character before the word is examined on this side.
      {"xtrue 'true _null 2false", "xtrue 'true _null 2false"},
      {"[true,false]", "[True,False]"},
      {"원true", "원true"},
      {"\"abc", "'abc'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(json_to_python_literal(c.input), c.expected);
  }
}

TEST(LiteralConverters, RoundTripBothWays) {
  const std::string alog = "{'a': True, 'b': [1, None], 'c': False}";
  EXPECT_EQ(json_to_python_literal(python_literal_to_json(alog)), alog);

  const std::string payload = R"({"title":"Kenya 'AA' café","beans":"a \"b\" \\ c","ok":true,"n":null})";
  const auto back = nlohmann::json::parse(python_literal_to_json(json_to_python_literal(payload)));
  EXPECT_EQ(back, nlohmann::json::parse(payload));
}

}  // namespace
}  // namespace brimvale
