// The database, session and recommendation commands as the page calls them:
// JSON arguments in, the reply's JSON text and the rejection texts out.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>

#include "db/migrations.h"
#include "support/inproc_app.h"

namespace brimvale {
namespace {

using nlohmann::json;
using testing_support::CallReply;
using testing_support::InprocApp;

// Builds the {"request": {"sql", "params"}} arguments that db_query and db_execute take. A braced
// list passed as params turns into a JSON array, so {"b1", "n", "o"} binds ?1 to ?3 in that order.
json request(std::string sql, json params = json::array()) {
  return {{"request", {{"sql", std::move(sql)}, {"params", std::move(params)}}}};
}

// The value's text exactly as the page receives it.
std::string value_text(const CallReply& r) {
  // Skips the 8 characters of "value": and drops the reply's closing brace, so {"value":null}
  // yields null. This holds only while value is the reply's last member. A reply without it is
  // returned whole, which puts the rejection in the failed comparison's output.
  const auto at = r.raw.find("\"value\":");
  return at == std::string::npos ? r.raw : r.raw.substr(at + 8, r.raw.size() - at - 9);
}

// No command is called first, so the file has to exist before the page asks for anything.
TEST(DbCommands, FileLivesInTheApplicationDataFolder) {
  InprocApp app;
  EXPECT_TRUE(std::filesystem::exists(app.data_dir() / "brimvale.db"));
}

TEST(DbCommands, MigrationsListTheTextsThatRan) {
  InprocApp app;
  const CallReply r = app.call("db_get_migrations");
  ASSERT_TRUE(r.ok) << r.error_text();
  // Guards the indexing below, which is undefined past the end of a const JSON array. A new
  // migration has to change this count and the last name checked below.
  ASSERT_EQ(r.value.size(), 40u);
  for (std::size_t i = 0; i < kMigrations.size(); ++i) {
    EXPECT_EQ(r.value[i], json::array({kMigrations[i].version, kMigrations[i].sql}));
  }
  EXPECT_EQ(r.value.front()[0], "001_initial_schema");
  EXPECT_EQ(r.value.back()[0], "040_events_phases_json");
  // The rowid order stands for the order in which the versions were recorded, so this compares the
  // run order as well as the names.
  const CallReply applied = app.call("db_query", request("SELECT version FROM schema_migrations ORDER BY rowid"));
  ASSERT_TRUE(applied.ok) << applied.error_text();
  for (std::size_t i = 0; i < kMigrations.size(); ++i) EXPECT_EQ(applied.value[i]["version"], r.value[i][0]);
}

TEST(DbCommands, QueryExecuteAndBatchReplies) {
  InprocApp app;
  CallReply r = app.call("db_query", request("SELECT 2 AS b, 1.0 AS a, NULL AS c, x'00' AS d"));
  ASSERT_TRUE(r.ok) << r.error_text();
  // The columns come back sorted by name, not in SELECT order. The real keeps its ".0", and a blob
  // is replaced by a text giving its length.
  EXPECT_EQ(value_text(r), R"([{"a":1.0,"b":2,"c":null,"d":"[blob 1 bytes]"}])");

  r = app.call("db_execute", request("INSERT INTO beans (id, name, origin) VALUES (?1, ?2, ?3)", {"b1", "n", "o"}));
  ASSERT_TRUE(r.ok) << r.error_text();
  // The id column holds the text "b1", while lastInsertId is SQLite's integer rowid, 1 for the
  // first row of a fresh table.
  EXPECT_EQ(value_text(r), R"({"rowsAffected":1,"lastInsertId":1})");

  r = app.call("db_execute_batch",
               {{"statements", json::array({{{"sql", "UPDATE beans SET notes = ?1"}, {"params", {{{"k", 1}}}}},
                                            {{"sql", "DELETE FROM beans WHERE id = 'none'"}, {"params", json::array()}}})}});
  ASSERT_TRUE(r.ok) << r.error_text();
  // One reply per statement, in order. The DELETE matches no row, and neither statement inserts,
  // so lastInsertId stays at 1 from the earlier INSERT.
  EXPECT_EQ(value_text(r), R"([{"rowsAffected":1,"lastInsertId":1},{"rowsAffected":0,"lastInsertId":1}])");

  r = app.call("db_query", request("SELECT notes FROM beans"));
  // The object bound as ?1 was stored as its JSON text, so it returns as a string with escaped
  // quotes rather than as a nested object.
  EXPECT_EQ(value_text(r), R"([{"notes":"{\"k\":1}"}])");
}

TEST(DbCommands, FailuresReachThePageAsDatabaseErrors) {
  InprocApp app;
  struct Case {
    const char* command;
    json args;
    const char* error;
  };
  // The page receives these texts word for word, SQLite's own wording included, so each is
  // compared in full. The prefix tells which step failed: prepare, query, execute or batch.
  const Case cases[] = {
      {"db_query", request("SELEC 1"), R"(Database error: Prepare failed: near "SELEC": syntax error in SELEC 1 at offset 0)"},
      {"db_query", request("SELECT ?1, ?2", {1, 2, 3}),
       "Database error: Query failed: Wrong number of parameters passed to query. Got 3, needed 2"},
      {"db_execute", request("SELECT 1"),
       "Database error: Execute failed: Execute returned results - did you mean to call query?"},
      {"db_execute_batch",
       {{"statements", json::array({{{"sql", "INSERT INTO beans (id, name, origin) VALUES ('b', 'n', 'o')"},
                                     {"params", json::array()}},
                                    {{"sql", "INSERT INTO beans (id) VALUES ('c')"}, {"params", json::array()}}})}},
       "Database error: Batch execute failed: NOT NULL constraint failed: beans.name"},
      {"session_mark_event",
       {{"request", {{"sessionId", "s"}, {"event", "FC_START"}, {"timestamp", 1}}}},
       "Database error: Unknown event type: FC_START"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const CallReply r = app.call(c.command, c.args);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error_text(), c.error);
  }
  // The batch's first INSERT is valid by itself and only the second lacks a name. A count of 0
  // therefore shows that a failing batch undoes the statements that ran before the failure.
  const CallReply beans = app.call("db_query", request("SELECT COUNT(*) AS n FROM beans"));
  EXPECT_EQ(value_text(beans), R"([{"n":0}])");
}

// Follows one session through start, event, stop and delete. Each step uses the id from the first
// reply, so the order matters, and the row is read back before the delete removes it.
TEST(DbCommands, SessionLifecycle) {
  InprocApp app;
  CallReply r = app.call("session_start", {{"request",
                                             {{"beanId", ""},
                                              {"roasterId", ""},
                                              {"chargeTemp", 200},
                                              {"chargeWeight", 5000},
                                              {"profileName", "ignored"}}}});
  ASSERT_TRUE(r.ok) << r.error_text();
  const std::string id = r.value["sessionId"];
  const std::string start = r.value["startTime"];
  // The id has the shape of a version 4 UUID, with the 4 and the 8 to b digit in their usual
  // places, but its last group must begin with 0000. The first group may be longer than eight
  // digits.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8,}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-0000[0-9a-f]{8}")))
      << id;
  // UTC to the whole second, with no fraction.
  EXPECT_TRUE(std::regex_match(start, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << start;
  // The id and time differ on each run, so the expected text is built from the reply; what is
  // checked here is the member order and that nothing else is sent.
  EXPECT_EQ(value_text(r), R"({"sessionId":")" + id + R"(","startTime":")" + start + R"("})");

  r = app.call("session_mark_event",
               {{"request", {{"sessionId", id}, {"event", "charge"}, {"timestamp", 0}, {"temperature", 200.5}}}});
  ASSERT_TRUE(r.ok) << r.error_text();
  EXPECT_EQ(value_text(r), "null");

  r = app.call("session_stop", {{"request", {{"sessionId", id}, {"rating", 5}, {"notes", "good"}}}});
  ASSERT_TRUE(r.ok) << r.error_text();
  EXPECT_EQ(value_text(r), "null");

  // The end time depends on the clock, so the query only asks whether it is set.
  r = app.call("db_query", request("SELECT start_time, charge_temp, rating, notes, events_json, "
                                   "end_time IS NOT NULL AS ended FROM roast_sessions WHERE id = ?1",
                                   {id}));
  ASSERT_TRUE(r.ok) << r.error_text();
  // Integers sent for the temperature and the event time return as reals, 200.0 and 0.0. The event
  // was marked without an et, which is stored as null rather than left out, and auto is false.
  EXPECT_EQ(value_text(r), R"([{"charge_temp":200.0,"ended":1,)"
                           R"("events_json":"[{\"type\":\"charge\",\"time\":0.0,\"bt\":200.5,\"et\":null,\"auto\":false}]",)"
                           R"("notes":"good","rating":5,"start_time":")" +
                               start + R"("}])");

  r = app.call("session_delete", {{"sessionId", id}});
  ASSERT_TRUE(r.ok) << r.error_text();
  EXPECT_EQ(value_text(r), "null");
  r = app.call("db_query", request("SELECT COUNT(*) AS n FROM roast_sessions"));
  EXPECT_EQ(value_text(r), R"([{"n":0}])");
}

TEST(DbCommands, RecommendationAndModelStatus) {
  InprocApp app;
  CallReply r = app.call("ai_recommend_profile",
                         {{"request",
                           {{"bean", {{"origin", "Kenya"}, {"process", "washed"}}},
                            {"roaster", {{"manufacturer", "M"}, {"model", "X"}, {"capacity", 1}, {"heatSource", "gas"}}},
                            {"targetLevel", "dark"},
                            {"chargeWeight", 500}}}});
  ASSERT_TRUE(r.ok) << r.error_text();
  const std::string text = value_text(r);
  // The phases add up: development takes 900 - 675 = 225 of the total time. The first curve point
  // lies at time 0 with the charge temperature, 205.0.
  EXPECT_TRUE(text.starts_with(R"({"profile":{"chargeTemp":205.0,"turningPointTemp":95.0,"firstCrackTemp":210.0,)"
                               R"("dropTemp":228.0,"totalTime":900,"dryingPhaseEnd":375,"mailardPhaseEnd":675,)"
                               R"("developmentTime":225,"curvePoints":[{"timestamp":0,"targetBt":205.0,)"
                               R"("targetRor":null,"power":null,"airflow":null},)"))
      << text;
  // The curve closes at the total time, 900, with the drop temperature, 228.0; the points between
  // are not compared. The last piece is an ordinary literal because a raw string would leave the
  // \x escapes, the UTF-8 bytes of a dash, undecoded.
  EXPECT_TRUE(text.ends_with(R"({"timestamp":900,"targetBt":228.0,"targetRor":null,"power":null,"airflow":null}]},)"
                             R"("confidence":0.6,"reasoning":"Heuristic profile for Kenya washed bean targeting dark )"
                             "roast. ONNX model not loaded \xE2\x80\x94 rule-based fallback applied.\"}"))
      << text;

  r = app.call("ai_model_status");
  ASSERT_TRUE(r.ok) << r.error_text();
  // With no model loaded, version and path are sent as null, not omitted.
  EXPECT_EQ(value_text(r), R"({"loaded":false,"version":null,"path":null})");
}

}  // namespace
}  // namespace brimvale
