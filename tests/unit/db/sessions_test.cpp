// The session operations with a clock the test sets.

#include <cmath>
#include <functional>

#include "db/session_clock.h"
#include "db/sessions.h"
#include "db_test_support.h"

namespace brimvale {
namespace {

using testing::query_json;
using testing::TempDir;

// Returns the last time set and never moves by itself. Ids are made from the reading, so a test
// that starts two sessions must call set() between them unless it wants the ids to clash.
class FixedClock final : public SessionClock {
 public:
  void set(std::int64_t seconds, std::int64_t nanos) {
    now_ = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds{seconds} + std::chrono::nanoseconds{nanos}));
  }
  std::chrono::system_clock::time_point now() const override { return now_; }

 private:
  std::chrono::system_clock::time_point now_;
};

// 2025-03-14T09:26:53.5897932Z
constexpr std::int64_t kStartSeconds = 1741944413;
// A multiple of 100, so a clock that ticks in 100 ns steps can hold it exactly.
constexpr std::int64_t kStartNanos = 589793200;
// The id that belongs to the reading above, so the three constants must change together. Its first
// group is 1741944413 in hex.
constexpr const char* kStartId = "67d3f65d-024d-47b0-b278-0000067ee9b0";

// googletest builds a new fixture object for each test, so every test starts with its own
// directory, database and clock.
class SessionsTest : public ::testing::Test {
 protected:
  // Adds one bean, one roaster and one profile, whose names the start operation copies into the
  // session row. No session exists yet; tests that need one start it themselves.
  void SetUp() override {
    state_ = testing::open_fresh(dir_);
    clock_.set(kStartSeconds, kStartNanos);
    testing::exec(*state_, "INSERT INTO beans (id, name, origin) VALUES ('b1', 'Kenya AA', 'Kenya')");
    testing::exec(*state_,
                  "INSERT INTO roasters (id, name, manufacturer, model, capacity) VALUES ('r1', 'Shop', 'M', 'X', 1)");
    testing::exec(*state_,
                  "INSERT INTO roast_profiles (id, name, charge_temp, turning_point_temp, first_crack_temp, drop_temp, "
                  "total_time, drying_phase_end, mailard_phase_end, development_time) "
                  "VALUES ('p1', 'House', 1, 1, 1, 1, 1, 1, 1, 1)");
  }

  // A request with every field filled and acceptable, its bean, profile and roaster ids matching
  // the rows from SetUp. Tests of refused input change one field of it, so an error can come only
  // from that field.
  StartSessionRequest full_start() {
    StartSessionRequest r;
    r.beanId = "b1";
    r.profileId = "p1";
    // The schema has no product table, so this id refers to no row, and the product name has to
    // travel in the request.
    r.productId = "prod-9";
    r.roasterId = "r1";
    r.chargeTemp = 200.5;
    r.chargeWeight = 5000;
    r.notes = "morning";
    r.name = "Batch 1";
    // The underscore is there because operator is a C++ keyword; auto_ in the event request has
    // one for the same reason.
    r.operator_ = "Ann";
    r.productName = "House blend";
    return r;
  }

  // Reads the given columns from every session, so "[]" proves that the table is empty. Sorting by
  // id keeps the output stable.
  std::string session_row(const std::string& columns) {
    return query_json(*state_, "SELECT " + columns + " FROM roast_sessions ORDER BY id");
  }

  // Members are destroyed in reverse order, so the directory outlives the database state opened in
  // it.
  TempDir dir_;
  std::shared_ptr<DatabaseState> state_;
  FixedClock clock_;
};

TEST_F(SessionsTest, StartInsertsTheRowWithSnapshotNames) {
  auto response = start_session(*state_, full_start(), clock_);
  ASSERT_TRUE(response.ok()) << response.error().message();
  EXPECT_EQ(response->sessionId, kStartId);
  EXPECT_EQ(response->startTime, "2025-03-14T09:26:53Z");
  // The bean, profile and roaster names are not in the request and must have been read from their
  // tables, while product_name is taken as sent. The start, created and updated times all come
  // from the one clock reading.
  EXPECT_EQ(session_row("id, bean_id, profile_id, product_id, roaster_id, start_time, end_time, charge_temp, "
                        "charge_weight, notes, name, operator, bean_name, profile_name, product_name, roaster_name, "
                        "created_at, updated_at"),
            R"([{"bean_id":"b1","bean_name":"Kenya AA","charge_temp":200.5,"charge_weight":5000.0,)"
            R"("created_at":"2025-03-14T09:26:53Z","end_time":null,"id":"67d3f65d-024d-47b0-b278-0000067ee9b0",)"
            R"("name":"Batch 1","notes":"morning","operator":"Ann","product_id":"prod-9",)"
            R"("product_name":"House blend","profile_id":"p1","profile_name":"House","roaster_id":"r1",)"
            R"("roaster_name":"Shop","start_time":"2025-03-14T09:26:53Z","updated_at":"2025-03-14T09:26:53Z"}])");
}

TEST_F(SessionsTest, StartWithoutOptionalFields) {
  StartSessionRequest r;  // empty bean and roaster ids, no profile
  // The two empty ids are stored as '', since their columns are NOT NULL, and the absent optional
  // ones as NULL. A lookup that finds no name gives NULL and does not stop the start.
  ASSERT_TRUE(start_session(*state_, r, clock_).ok());
  EXPECT_EQ(session_row("bean_id, roaster_id, profile_id, product_id, notes, name, operator, bean_name, "
                        "profile_name, roaster_name, product_name"),
            R"([{"bean_id":"","bean_name":null,"name":null,"notes":"","operator":null,"product_id":null,)"
            R"("product_name":null,"profile_id":null,"profile_name":null,"roaster_id":"","roaster_name":null}])");
}

TEST_F(SessionsTest, NamesThatCannotBeFoundAreNull) {
  // A profile id naming nothing, an empty profile id, a bean whose name is
  // not text, a roaster that does not exist.
  testing::exec(*state_, "INSERT INTO beans (id, name, origin) VALUES ('b-blob', x'41', 'o')");
  struct Case {
    const char* bean;
    std::optional<std::string> profile;
    const char* roaster;
  };
  // The first bean exists, but its name is a blob, which a TEXT column stores unconverted; the
  // second bean does not exist. The profiles are an id with no row and an empty id.
  const Case cases[] = {{"b-blob", "missing", "r-missing"}, {"b-missing", "", "r1"}};
  std::int64_t nanos = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bean);
    StartSessionRequest r;
    r.beanId = c.bean;
    r.profileId = c.profile;
    r.roasterId = c.roaster;
    // One nanosecond more per case is enough to give each session its own id.
    clock_.set(kStartSeconds, ++nanos);
    auto response = start_session(*state_, r, clock_);
    ASSERT_TRUE(response.ok()) << response.error().message();
    // The profile id is stored exactly as sent, even when it names nothing, because roast_sessions
    // has no foreign keys. Every case sets a profile, so it can be dereferenced here.
    EXPECT_EQ(query_json(*state_, "SELECT bean_name, profile_id, profile_name FROM roast_sessions WHERE id = ?1",
                         {response->sessionId}),
              R"([{"bean_name":null,"profile_id":")" + *c.profile + R"(","profile_name":null}])");
  }
}

TEST_F(SessionsTest, SameClockReadingTwiceFailsOnTheId) {
  ASSERT_TRUE(start_session(*state_, full_start(), clock_).ok());
  StartSessionRequest other;
  // Different notes show which row is in the table afterwards: "morning" must remain, so the
  // second start neither replaced nor changed the first.
  other.notes = "second";
  auto second = start_session(*state_, other, clock_);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().kind(), AppError::Kind::Database);
  EXPECT_EQ(second.error().message(), "UNIQUE constraint failed: roast_sessions.id");
  EXPECT_EQ(session_row("notes"), R"([{"notes":"morning"}])");
}

TEST_F(SessionsTest, RefusedInputWritesNothing) {
  struct Case {
    const char* expected;
    std::function<void(StartSessionRequest&)> spoil;
  };
  // Each case spoils one field of a good request, and the message must name that field. SQLite
  // would turn a bound NaN into NULL, so without this check the value would be lost silently. The
  // byte E9 starts a multi-byte UTF-8 sequence that never follows, and FF never occurs in UTF-8.
  const Case cases[] = {
      {"`chargeTemp` is not a finite number", [](auto& r) { r.chargeTemp = std::nan(""); }},
      {"`chargeWeight` is not a finite number", [](auto& r) { r.chargeWeight = INFINITY; }},
      {"`notes` is not valid UTF-8", [](auto& r) { r.notes = "caf\xe9"; }},
      {"`beanId` is not valid UTF-8", [](auto& r) { r.beanId = "\xff"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    StartSessionRequest r = full_start();
    c.spoil(r);
    auto result = start_session(*state_, r, clock_);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), c.expected);
  }
  // The request is good this time; only the clock, one second before the epoch, causes the
  // refusal.
  clock_.set(-1, 0);
  auto before_epoch = start_session(*state_, full_start(), clock_);
  ASSERT_FALSE(before_epoch.ok());
  EXPECT_EQ(before_epoch.error().message(), "second time provided was later than self");
  // One look at the end covers all five attempts, since none of them may leave a row.
  EXPECT_EQ(session_row("id"), "[]");
}

TEST_F(SessionsTest, StopWritesResultsAndKeepsNameAndChargeTemp) {
  ASSERT_TRUE(start_session(*state_, full_start(), clock_).ok());
  // 900 seconds are 15 minutes, so 09:26:53 becomes 09:41:53.
  clock_.set(kStartSeconds + 900, 0);  // 2025-03-14T09:41:53Z

  // With only the id set, the stop keeps the stored name and charge temperature but overwrites the
  // notes with NULL. A caller that wants to keep "morning" must send it again.
  StopSessionRequest bare;
  bare.sessionId = kStartId;
  ASSERT_TRUE(stop_session(*state_, bare, clock_).ok());
  EXPECT_EQ(session_row("end_time, updated_at, created_at, name, charge_temp, charge_weight, notes, rating, drop_temp"),
            R"([{"charge_temp":200.5,"charge_weight":5000.0,"created_at":"2025-03-14T09:26:53Z","drop_temp":null,)"
            R"("end_time":"2025-03-14T09:41:53Z","name":"Batch 1","notes":null,"rating":null,)"
            R"("updated_at":"2025-03-14T09:41:53Z"}])");

  // Stops the same session a second time: a stopped session is not refused, and the new values
  // replace the old ones. Here the name and charge temperature are given, so they change too.
  StopSessionRequest full;
  full.sessionId = kStartId;
  full.name = "Renamed";
  full.dropTemp = 210.25;
  full.dropWeight = 4200;
  full.roastLevel = "medium";
  full.notes = "done";
  full.rating = 255;
  full.roastingTime = 900.5;
  full.developmentTime = 180;
  full.developmentRatio = 0.2;
  full.weightLoss = 16;
  full.weightLossAmount = 800;
  full.dryEndTime = 240;
  full.dryEndTemp = 150;
  full.firstCrackTime = 400;
  full.firstCrackTemp = 196.5;
  full.secondCrackTime = 700;
  full.ambientTemp = 21.5;
  full.ambientHumidity = 45;
  full.chargeTemp = 199;
  ASSERT_TRUE(stop_session(*state_, full, clock_).ok());
  // typeof shows how SQLite stored the rating, which must be an integer and not a real or text.
  // The measurements are REAL columns, so whole numbers such as 4200 read back as 4200.0.
  EXPECT_EQ(session_row("name, drop_temp, drop_weight, roast_level, notes, rating, typeof(rating) AS rating_type, "
                        "roasting_time, development_time, development_ratio, weight_loss, weight_loss_amount, "
                        "dry_end_time, dry_end_temp, first_crack_time, first_crack_temp, second_crack_time, "
                        "ambient_temp, ambient_humidity, charge_temp"),
            R"([{"ambient_humidity":45.0,"ambient_temp":21.5,"charge_temp":199.0,"development_ratio":0.2,)"
            R"("development_time":180.0,"drop_temp":210.25,"drop_weight":4200.0,"dry_end_temp":150.0,)"
            R"("dry_end_time":240.0,"first_crack_temp":196.5,"first_crack_time":400.0,"name":"Renamed",)"
            R"("notes":"done","rating":255,"rating_type":"integer","roast_level":"medium","roasting_time":900.5,)"
            R"("second_crack_time":700.0,"weight_loss":16.0,"weight_loss_amount":800.0}])");
}

// Stopping an id that matches no row counts as success, so a caller cannot learn from the result
// whether the session existed.
TEST_F(SessionsTest, StopOfAnUnknownIdSucceedsAndChangesNothing) {
  ASSERT_TRUE(start_session(*state_, full_start(), clock_).ok());
  StopSessionRequest r;
  r.sessionId = "nope";
  EXPECT_TRUE(stop_session(*state_, r, clock_).ok());
  EXPECT_EQ(session_row("end_time"), R"([{"end_time":null}])");

  // The same request now names the real session, but its NaN is refused before anything is
  // written, so end_time stays null.
  r.sessionId = kStartId;
  r.dropTemp = std::nan("");
  auto refused = stop_session(*state_, r, clock_);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "`dropTemp` is not a finite number");
  EXPECT_EQ(session_row("end_time"), R"([{"end_time":null}])");
}

TEST_F(SessionsTest, EventNamesAreCheckedExactly) {
  const char* accepted[] = {"tp",       "drop",     "charge",      "fc_end",      "sc_end",      "dry_end",
                            "fc_start", "sc_start", "cooling_end", "first_crack", "second_crack"};
  for (const char* name : accepted) EXPECT_TRUE(is_session_event_type(name)) << name;
  // Wrong case, an empty name, a trailing space and a mere part of an accepted name are all
  // refused: there is no trimming or case folding.
  for (const char* name : {"FC_START", "Drop", "", "fc_start ", "crack"}) EXPECT_FALSE(is_session_event_type(name)) << name;

  // No session has been started here, yet the error is about the event, so the name is checked
  // before the session is looked up.
  MarkEventRequest r;
  r.sessionId = kStartId;
  r.event = "FC_START";
  auto result = mark_session_event(*state_, r);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "Unknown event type: FC_START");
}

TEST_F(SessionsTest, MarkedEventsAreAppendedToTheEventsList) {
  ASSERT_TRUE(start_session(*state_, full_start(), clock_).ok());
  MarkEventRequest first;
  first.sessionId = kStartId;
  first.event = "first_crack";
  first.timestamp = 400.5;
  first.temperature = 201.5;  // stands in for a missing bt
  ASSERT_TRUE(mark_session_event(*state_, first).ok());

  MarkEventRequest second;
  second.sessionId = kStartId;
  second.event = "drop";
  second.timestamp = 700;
  // Ignored because bt is given: the stored event has 210.25, not 1. In the first event bt is
  // missing, so its temperature of 201.5 is stored as bt.
  second.temperature = 1;
  second.bt = 210.25;
  second.et = 230;
  second.auto_ = true;
  ASSERT_TRUE(mark_session_event(*state_, second).ok());

  // events_json is text, so the comparison also fixes the order of keys within an event and the
  // number form, such as 700.0. The first mark starts from a NULL column and creates the list; the
  // second appends to it.
  EXPECT_EQ(session_row("events_json"),
            R"([{"events_json":"[{\"type\":\"first_crack\",\"time\":400.5,\"bt\":201.5,\"et\":null,\"auto\":false},)"
            R"({\"type\":\"drop\",\"time\":700.0,\"bt\":210.25,\"et\":230.0,\"auto\":true}]"}])");
}

TEST_F(SessionsTest, MarkedEventKeepsTheListThePageWrote) {
  ASSERT_TRUE(start_session(*state_, full_start(), clock_).ok());
  // Puts a list in place that the mark operation did not write. Its element must come back
  // unchanged, ahead of the new one.
  testing::exec(*state_, R"(UPDATE roast_sessions SET events_json = '[{"type":"charge","time":0.0,"bt":null,"et":null,"auto":true}]')");
  MarkEventRequest r;
  r.sessionId = kStartId;
  r.event = "tp";
  // More digits than a double can hold; the stored text has sixteen significant digits,
  // 90.12345678901235.
  r.timestamp = 90.123456789012345;
  ASSERT_TRUE(mark_session_event(*state_, r).ok());
  EXPECT_EQ(session_row("events_json"),
            R"([{"events_json":"[{\"type\":\"charge\",\"time\":0.0,\"bt\":null,\"et\":null,\"auto\":true},)"
            R"({\"type\":\"tp\",\"time\":90.12345678901235,\"bt\":null,\"et\":null,\"auto\":false}]"}])");
}

TEST_F(SessionsTest, MarkedEventThatCannotBeStoredIsReported) {
  ASSERT_TRUE(start_session(*state_, full_start(), clock_).ok());
  struct Case {
    const char* stored;  // events_json before the call, SQL text
    const char* session;
    const char* expected;
  };
  // Three ways to fail: no such session, valid JSON that is an object rather than an array, and
  // text that is not valid JSON. The last message is SQLite's own.
  const Case cases[] = {
      {"NULL", "nope", "Session not found: nope"},
      {R"('{"a":1}')", kStartId, "events_json of session 67d3f65d-024d-47b0-b278-0000067ee9b0 is not a JSON array"},
      {"'[1,'", kStartId, "malformed JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // The value is spliced in as SQL, which is why the cases carry their own quotes and NULL has
    // none. There is one session, so no WHERE clause is needed.
    testing::exec(*state_, std::string("UPDATE roast_sessions SET events_json = ") + c.stored);
    // Taken after the update, so the comparison below shows that a failed mark leaves even a
    // broken list as it was.
    const std::string before = session_row("events_json");
    MarkEventRequest r;
    r.sessionId = c.session;
    r.event = "charge";
    auto result = mark_session_event(*state_, r);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), c.expected);
    EXPECT_EQ(session_row("events_json"), before);
  }
  // The broken text from the last case is still stored, yet the error names the timestamp, so the
  // number is checked before the list is read.
  MarkEventRequest bad;
  bad.sessionId = kStartId;
  bad.event = "charge";
  bad.timestamp = std::nan("");
  auto refused = mark_session_event(*state_, bad);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "`timestamp` is not a finite number");
}

TEST_F(SessionsTest, DeleteRemovesTheRowItsSetpointsAndReferences) {
  ASSERT_TRUE(start_session(*state_, full_start(), clock_).ok());
  // This setpoint and the profile reference below both point at the session. The schema treats
  // them differently: the setpoint is deleted with it, while the profile stays and loses only the
  // reference.
  testing::exec(*state_, "INSERT INTO roast_setpoints (session_id, time, name, value) VALUES (?1, 1, 'a', 2)", {kStartId});
  testing::exec(*state_, "UPDATE roast_profiles SET reference_roast_id = ?1", {kStartId});
  ASSERT_TRUE(delete_session(*state_, kStartId).ok());
  EXPECT_EQ(session_row("id"), "[]");
  EXPECT_EQ(query_json(*state_, "SELECT COUNT(*) AS n FROM roast_setpoints"), R"([{"n":0}])");
  EXPECT_EQ(query_json(*state_, "SELECT id, reference_roast_id FROM roast_profiles"),
            R"([{"id":"p1","reference_roast_id":null}])");
  // As with stop, an id that matches no row is a success, so a repeated delete does no harm.
  EXPECT_TRUE(delete_session(*state_, "nope").ok());
}

}  // namespace
}  // namespace brimvale
