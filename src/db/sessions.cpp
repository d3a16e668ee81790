/*
 * Writes the life of a roast session into its table row: start inserts it, stop fills in the
 * results, events are appended to a JSON list, delete removes it. Requests are checked and turned
 * into a list of SQL values first; the database lock is then taken and held until the last
 * statement is finalised. The values are bound by position, so the order of each list must match
 * the numbered parameters of its SQL text. Failures come back as results, except for name look-ups
 * and the setpoint delete, which are allowed to fail quietly.
 */
#include "db/sessions.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "db/database_state.h"
#include "db/engine_error.h"
#include "db/prepared_statement.h"
#include "db/session_clock.h"
#include "db/session_text.h"
#include "db/sql_parameters.h"
#include "ipc/json_writer.h"
#include "core/utf8.h"

namespace brimvale {
namespace {

// Keep the count equal to the number of names: a larger count would leave empty entries at the
// end, and an empty event name would then be accepted.
constexpr std::array<std::string_view, 11> kEventTypes = {
    "tp",       "drop",     "charge",      "fc_end",      "sc_end",       "dry_end",
    "fc_start", "sc_start", "cooling_end", "first_crack", "second_crack",
};

// ?1 to ?17 are filled in order from the list in start_session. A new column needs a change in the
// column list, the parameter list and that value list together.
constexpr std::string_view kInsertSession =
    "INSERT INTO roast_sessions (id, bean_id, profile_id, product_id, roaster_id, start_time, "
    "charge_temp, charge_weight, notes, name, operator, bean_name, profile_name, product_name, "
    "roaster_name, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";

// ?1 and ?21 both receive the stop time, and ?22 picks the row. COALESCE keeps the stored name or
// charge temperature when its parameter is NULL; the other columns are overwritten even by NULL,
// so a second stop clears the results it does not carry.
constexpr std::string_view kStopSession =
    "UPDATE roast_sessions SET end_time = ?1, name = COALESCE(?2, name), drop_temp = ?3, "
    "drop_weight = ?4, roast_level = ?5, notes = ?6, rating = ?7, roasting_time = ?8, "
    "development_time = ?9, development_ratio = ?10, weight_loss = ?11, weight_loss_amount = ?12, "
    "dry_end_time = ?13, dry_end_temp = ?14, first_crack_time = ?15, first_crack_temp = ?16, "
    "second_crack_time = ?17, ambient_temp = ?18, ambient_humidity = ?19, "
    "charge_temp = COALESCE(?20, charge_temp), updated_at = ?21 WHERE id = ?22";

// Rows whose list is missing get a new one; a value that is not a list is
// left alone and reported, never overwritten.
constexpr std::string_view kAppendEvent =
    "UPDATE roast_sessions SET events_json = json_insert(COALESCE(events_json, '[]'), '$[#]', json(?2)) "
    "WHERE id = ?1 AND (events_json IS NULL OR json_type(events_json) = 'array')";

constexpr std::string_view kSessionExists = "SELECT 1 FROM roast_sessions WHERE id = ?1";

constexpr std::string_view kClockBeforeEpoch = "second time provided was later than self";

SqlValue text(const std::string& s) { return s; }
SqlValue real(double v) { return v; }
// A default SqlValue holds monostate, which is bound as NULL, so an absent number stays distinct
// from 0.
SqlValue real(const std::optional<double>& v) { return v ? SqlValue(*v) : SqlValue(); }
SqlValue nullable(const std::optional<std::string>& s) { return s ? SqlValue(*s) : SqlValue(); }

// Stored texts must read back: text that is not UTF-8 would come back as null.
Result<void> check_texts(std::initializer_list<std::pair<std::string_view, const std::optional<std::string>*>> fields) {
  for (const auto& [key, value] : fields) {
    // An absent value passes. The list holds pointers to optionals, so these must outlive the
    // call, and the first bad field in list order is the one reported.
    if (*value && !is_valid_utf8(**value)) {
      return AppError::database("`" + std::string(key) + "` is not valid UTF-8");
    }
  }
  return {};
}

// The engine stores NaN as NULL; refuse it rather than lose the value.
Result<void> check_numbers(std::initializer_list<std::pair<std::string_view, std::optional<double>>> fields) {
  for (const auto& [key, value] : fields) {
    if (value && !std::isfinite(*value)) {
      return AppError::database("`" + std::string(key) + "` is not a finite number");
    }
  }
  return {};
}

// Prepares, binds and steps one statement to its end. Error: engine text.
Result<void> run_statement(sqlite3* db, std::string_view sql, const std::vector<SqlValue>& values) {
  // Compiles the first statement of the text only; whatever follows it is not run.
  auto statement = PreparedStatement::prepare(db, sql);
  if (!statement) return std::move(statement).error();
  // Text is bound by pointer into `values`, which the caller keeps alive until this function has
  // returned and the statement is gone.
  if (auto bound = bind_sql_values(statement->get(), values); !bound) return bound;
  int rc;
  // Rows are thrown away; stepping goes on because the statement is complete only at SQLITE_DONE.
  while ((rc = sqlite3_step(statement->get())) == SQLITE_ROW) {
  }
  // The error text is read from the connection before the statement is finalised and while the
  // caller still holds the lock, so it belongs to this step.
  if (rc != SQLITE_DONE) return AppError::database(engine_error_text(db));
  return {};
}

// Column 0 of the first row as text; nothing on no row, a non-text value or
// any failure (a missing name must not stop a roast from starting).
std::optional<std::string> query_name_by_id(sqlite3* db, std::string_view sql, const std::string& id) {
  auto statement = PreparedStatement::prepare(db, sql);
  if (!statement || statement->empty()) return std::nullopt;
  const std::vector<SqlValue> values{id};
  if (!bind_sql_values(statement->get(), values)) return std::nullopt;
  if (sqlite3_step(statement->get()) != SQLITE_ROW) return std::nullopt;
  // Checked before the text is fetched, because fetching can convert the value and make its type
  // meaningless. A NULL or numeric name ends here.
  if (sqlite3_column_type(statement->get(), 0) != SQLITE_TEXT) return std::nullopt;
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement->get(), 0));
  // The byte count is asked for after the text, so it measures the UTF-8 form just fetched, and a
  // name with a zero byte inside is copied whole.
  std::string name(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(statement->get(), 0)));
  // A damaged name is treated as missing, so it is not copied into the new session row.
  if (!is_valid_utf8(name)) return std::nullopt;
  return name;
}

// Builds the object that kAppendEvent adds to the list. The event name was already matched against
// kEventTypes, and the numbers were checked as finite by mark_session_event.
std::string event_element_json(const MarkEventRequest& request) {
  JsonWriter w;
  w.begin_object();
  w.field("type", request.event);
  w.field("time", request.timestamp);
  // With no bt and a temperature of 196.5, the element gets "bt" 196.5; when both are given, bt
  // wins.
  w.field("bt", request.bt ? request.bt : request.temperature);
  w.field("et", request.et);
  w.field("auto", request.auto_.value_or(false));
  w.end_object();
  return w.take();
}

}  // namespace

// Runs in a fixed order: check the input, read the clock, take the lock, look up the names,
// insert. A refused request or clock reading therefore never touches the database, and the
// look-ups and the insert see the connection under one lock.
Result<StartSessionResponse> start_session(DatabaseState& db, const StartSessionRequest& request,
                                           const SessionClock& clock) {
  // check_texts takes pointers to optionals, so these two plain strings need named copies that
  // live through the call.
  const std::optional<std::string> bean_id = request.beanId;
  const std::optional<std::string> roaster_id = request.roasterId;
  if (auto ok = check_texts({{"beanId", &bean_id},
                             {"profileId", &request.profileId},
                             {"productId", &request.productId},
                             {"roasterId", &roaster_id},
                             {"notes", &request.notes},
                             {"name", &request.name},
                             {"operator", &request.operator_},
                             {"productName", &request.productName}});
      !ok) {
    return std::move(ok).error();
  }
  if (auto ok = check_numbers({{"chargeTemp", request.chargeTemp}, {"chargeWeight", request.chargeWeight}}); !ok) {
    return std::move(ok).error();
  }
  // One reading feeds both texts, so they agree: second 1741944413 gives an id starting 67d3f65d
  // and the start time 2025-03-14T09:26:53Z.
  const auto reading = epoch_reading(clock.now());
  if (!reading) return AppError::database(std::string(kClockBeforeEpoch));
  StartSessionResponse response{session_id(*reading), session_time_text(*reading)};

  auto guard = db.lock();
  sqlite3* connection = guard.connection();
  std::optional<std::string> bean_name;
  std::optional<std::string> profile_name;
  std::optional<std::string> roaster_name;
  // An empty id skips the look-up and leaves the name NULL, while the id column itself still
  // stores the empty text.
  if (!request.beanId.empty()) {
    bean_name = query_name_by_id(connection, "SELECT name FROM beans WHERE id = ?1", request.beanId);
  }
  if (request.profileId) {
    profile_name = query_name_by_id(connection, "SELECT name FROM roast_profiles WHERE id = ?1", *request.profileId);
  }
  if (!request.roasterId.empty()) {
    roaster_name = query_name_by_id(connection, "SELECT name FROM roasters WHERE id = ?1", request.roasterId);
  }
  // In the order of ?1 to ?17. Absent notes are stored as empty text, unlike the other absent
  // fields, which become NULL. The start time appears three times, for start_time, created_at and
  // updated_at.
  const std::vector<SqlValue> values{
      text(response.sessionId),
      text(request.beanId),
      nullable(request.profileId),
      nullable(request.productId),
      text(request.roasterId),
      text(response.startTime),
      real(request.chargeTemp),
      real(request.chargeWeight),
      text(request.notes.value_or("")),
      nullable(request.name),
      nullable(request.operator_),
      nullable(bean_name),
      nullable(profile_name),
      nullable(request.productName),
      nullable(roaster_name),
      text(response.startTime),
      text(response.startTime),
  };
  if (auto inserted = run_statement(connection, kInsertSession, values); !inserted) return std::move(inserted).error();
  return response;
}

// Checks, reads the clock and builds all values before locking, so the lock covers just the one
// UPDATE.
Result<void> stop_session(DatabaseState& db, const StopSessionRequest& request, const SessionClock& clock) {
  if (auto ok = check_texts({{"name", &request.name}, {"roastLevel", &request.roastLevel}, {"notes", &request.notes}});
      !ok) {
    return ok;
  }
  if (auto ok = check_numbers({{"dropTemp", request.dropTemp},
                               {"dropWeight", request.dropWeight},
                               {"roastingTime", request.roastingTime},
                               {"developmentTime", request.developmentTime},
                               {"developmentRatio", request.developmentRatio},
                               {"weightLoss", request.weightLoss},
                               {"weightLossAmount", request.weightLossAmount},
                               {"dryEndTime", request.dryEndTime},
                               {"dryEndTemp", request.dryEndTemp},
                               {"firstCrackTime", request.firstCrackTime},
                               {"firstCrackTemp", request.firstCrackTemp},
                               {"secondCrackTime", request.secondCrackTime},
                               {"ambientTemp", request.ambientTemp},
                               {"ambientHumidity", request.ambientHumidity},
                               {"chargeTemp", request.chargeTemp}});
      !ok) {
    return ok;
  }
  const auto reading = epoch_reading(clock.now());
  if (!reading) return AppError::database(std::string(kClockBeforeEpoch));
  const std::string now = session_time_text(*reading);

  // In the order of ?1 to ?22: the first entry is end_time, the last two are updated_at and the
  // row id. Swapping two numbers here would raise no error and would store them in each other's
  // columns.
  const std::vector<SqlValue> values{
      text(now),
      nullable(request.name),
      real(request.dropTemp),
      real(request.dropWeight),
      nullable(request.roastLevel),
      nullable(request.notes),
      request.rating ? SqlValue(std::int64_t{*request.rating}) : SqlValue(),
      real(request.roastingTime),
      real(request.developmentTime),
      real(request.developmentRatio),
      real(request.weightLoss),
      real(request.weightLossAmount),
      real(request.dryEndTime),
      real(request.dryEndTemp),
      real(request.firstCrackTime),
      real(request.firstCrackTemp),
      real(request.secondCrackTime),
      real(request.ambientTemp),
      real(request.ambientHumidity),
      real(request.chargeTemp),
      text(now),
      text(request.sessionId),
  };
  auto guard = db.lock();
  // The number of changed rows is not looked at, which is why an unknown id counts as success.
  return run_statement(guard.connection(), kStopSession, values);
}

bool is_session_event_type(std::string_view event) {
  // Compared byte for byte, so "TP" or "tp " is refused.
  for (std::string_view known : kEventTypes)
    if (event == known) return true;
  return false;
}

Result<void> mark_session_event(DatabaseState& db, const MarkEventRequest& request) {
  if (!is_session_event_type(request.event)) return AppError::database("Unknown event type: " + request.event);
  if (auto ok = check_numbers({{"timestamp", request.timestamp},
                               {"temperature", request.temperature},
                               {"bt", request.bt},
                               {"et", request.et}});
      !ok) {
    return ok;
  }
  // The session id is ?1 and the finished JSON text is ?2; json() in the SQL makes it an object in
  // the list instead of a quoted string.
  const std::vector<SqlValue> values{text(request.sessionId), event_element_json(request)};

  auto guard = db.lock();
  sqlite3* connection = guard.connection();
  // Stored text that is not JSON at all makes json_type fail, so that case returns here with the
  // engine's text.
  if (auto appended = run_statement(connection, kAppendEvent, values); !appended) return appended;
  // The count belongs to the connection's latest write, so it must be read under the same lock and
  // before another write. Zero means the WHERE clause matched no row.
  if (sqlite3_changes64(connection) > 0) return {};
  // Nothing appended: tell a missing session from a list that is not a list.
  auto statement = PreparedStatement::prepare(connection, kSessionExists);
  if (!statement) return std::move(statement).error();
  const std::vector<SqlValue> id{text(request.sessionId)};
  if (auto bound = bind_sql_values(statement->get(), id); !bound) return bound;
  const int rc = sqlite3_step(statement->get());
  // The row exists, so it was the list condition that failed: events_json holds valid JSON of
  // another type, such as an object.
  if (rc == SQLITE_ROW) {
    return AppError::database("events_json of session " + request.sessionId + " is not a JSON array");
  }
  if (rc != SQLITE_DONE) return AppError::database(engine_error_text(connection));
  return AppError::database("Session not found: " + request.sessionId);
}

Result<void> delete_session(DatabaseState& db, std::string_view session_id) {
  // An owned copy, shared by both deletes, since binding keeps a pointer to the text.
  const std::vector<SqlValue> values{std::string(session_id)};
  auto guard = db.lock();
  sqlite3* connection = guard.connection();
  (void)run_statement(connection, "DELETE FROM roast_setpoints WHERE session_id = ?1", values);
  // Only this delete decides the result. If it fails, setpoints already removed stay removed.
  return run_statement(connection, "DELETE FROM roast_sessions WHERE id = ?1", values);
}

}  // namespace brimvale
