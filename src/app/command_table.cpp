/*
 * Maps a command name and its raw arguments to a handler call through one constant table.
 * invoke_handler finds the row and gives it a fresh ArgumentTaker; the row takes decoded arguments
 * and shared state objects from it in a fixed order, returns at the first failure, and otherwise
 * passes the handler's Result through answer. The list of names is built from the same table at
 * compile time, so the two cannot disagree. Adding a command means adding a row and raising the
 * asserted count.
 */
#include "app/command_table.h"

#include <array>
#include <memory>
#include <utility>

#include "ai/inference_engine.h"
#include "commands/ai.h"
#include "commands/database.h"
#include "commands/import_export.h"
#include "commands/replay.h"
#include "commands/serial.h"
#include "commands/session.h"
#include "core/app_handle.h"
#include "db/database_state.h"
#include "ipc/arguments.h"
#include "serial/replay_state.h"
#include "serial/serial_manager.h"
#include "shell/managed_objects.h"

namespace brimvale {
namespace {

// Takes one call's arguments in order; the first failure is kept and every
// later take is skipped by the row (each row returns at the first failure).
class ArgumentTaker {
 public:
  // The arguments and the managed objects are held by reference and the command name as a view, so
  // a taker must not outlive the call it was made for. The app handle is a copy, which a row can
  // hand on.
  ArgumentTaker(std::string_view command, const CallArgs& args, const AppHandle& app, const ManagedObjects& managed)
      : command_(command), args_(args), app_(app), managed_(managed) {}

  AppHandle app() const { return app_; }

  // Looks the object up by its type T alone; key serves only to name the parameter in the failure
  // message. The returned pointer shares ownership, so the object stays alive at least as long as
  // the row holds it. A null result means failure_ has been filled.
  template <class T>
  std::shared_ptr<T> state(std::string_view key) {
    std::shared_ptr<T> object = managed_.get<T>();
    if (!object) failure_ = CallOutcome::error_text(state_not_managed_message(key, command_));
    return object;
  }

  // Decodes the argument called key as a T. On a decoding error the message goes into failure_,
  // and the row learns of it only through the empty optional, so it has to test the result before
  // using it.
  template <class T>
  std::optional<T> value(std::string_view key) {
    Decoded<T> decoded = read_arg<T>(command_, key, args_);
    if (!decoded.ok()) failure_ = CallOutcome::error_text(decoded.error);
    return std::move(decoded.value);
  }

  // Call this only after state() or value() has come back empty, since that is what fills
  // failure_; the optional is dereferenced without a test. The outcome is moved out, so take it
  // once.
  CallOutcome failure() { return std::move(*failure_); }

 private:
  std::string_view command_;
  const CallArgs& args_;
  AppHandle app_;
  const ManagedObjects& managed_;
  std::optional<CallOutcome> failure_;
};

// Brings both ends of a handler's Result into the form the caller gets: the success string is
// moved into a value outcome, and an error becomes a false outcome carrying the error's JSON.
CallOutcome answer(Result<std::string> result) {
  if (!result.ok()) return {false, result.error().to_json()};
  return CallOutcome::value(std::move(result).value());
}

using Row = CallOutcome (*)(ArgumentTaker&);

// The row lambdas capture nothing, so they convert to plain function pointers and the whole table
// can be constexpr. Anything a row needs has to come through the taker.
struct CommandRow {
  std::string_view name;
  Row run;
};

// Argument order per row is part of the contract: it decides which failure
// a call with several bad arguments answers.
constexpr CommandRow kCommands[] = {
    {"db_query",
     [](ArgumentTaker& t) {
       // The database rows decode the request before they look up the state. A call with a
       // malformed request and no managed DatabaseState is therefore answered with the request's
       // error.
       auto request = t.value<QueryRequest>("request");
       if (!request) return t.failure();
       auto db = t.state<DatabaseState>("db");
       if (!db) return t.failure();
       // The handler gets a plain reference; the local shared_ptr keeps the database state alive
       // until it returns.
       return answer(db_query_command(std::move(*request), *db));
     }},
    {"db_execute",
     [](ArgumentTaker& t) {
       auto request = t.value<ExecuteRequest>("request");
       if (!request) return t.failure();
       auto db = t.state<DatabaseState>("db");
       if (!db) return t.failure();
       return answer(db_execute_command(std::move(*request), *db));
     }},
    {"db_execute_batch",
     [](ArgumentTaker& t) {
       auto statements = t.value<std::vector<ExecuteRequest>>("statements");
       if (!statements) return t.failure();
       auto db = t.state<DatabaseState>("db");
       if (!db) return t.failure();
       return answer(db_execute_batch_command(std::move(*statements), *db));
     }},
    {"db_get_migrations", [](ArgumentTaker&) { return answer(db_get_migrations_command()); }},
    {"session_start",
     [](ArgumentTaker& t) {
       auto request = t.value<StartSessionRequest>("request");
       if (!request) return t.failure();
       auto db = t.state<DatabaseState>("db");
       if (!db) return t.failure();
       return answer(session_start_command(std::move(*request), *db));
     }},
    {"session_stop",
     [](ArgumentTaker& t) {
       auto request = t.value<StopSessionRequest>("request");
       if (!request) return t.failure();
       auto db = t.state<DatabaseState>("db");
       if (!db) return t.failure();
       return answer(session_stop_command(std::move(*request), *db));
     }},
    {"session_mark_event",
     [](ArgumentTaker& t) {
       auto request = t.value<MarkEventRequest>("request");
       if (!request) return t.failure();
       auto db = t.state<DatabaseState>("db");
       if (!db) return t.failure();
       return answer(session_mark_event_command(std::move(*request), *db));
     }},
    {"session_delete",
     [](ArgumentTaker& t) {
       // Here the argument is a bare string under the camelCase key "sessionId", not an object
       // under "request" as in the session rows above.
       auto session_id = t.value<std::string>("sessionId");
       if (!session_id) return t.failure();
       auto db = t.state<DatabaseState>("db");
       if (!db) return t.failure();
       return answer(session_delete_command(std::move(*session_id), *db));
     }},
    {"ai_recommend_profile",
     [](ArgumentTaker& t) {
       // From here on, rows that need both look up the state before decoding the request, the
       // reverse of the database rows. With both missing, the caller hears about the engine.
       auto engine = t.state<InferenceEngine>("engine");
       if (!engine) return t.failure();
       auto request = t.value<AiRecommendRequest>("request");
       if (!request) return t.failure();
       // The shared_ptr itself is moved into the handler, not a reference to the object, so the
       // handler owns a share and can keep the engine alive for as long as it needs it.
       return answer(ai_recommend_profile_command(std::move(engine), std::move(*request)));
     }},
    {"ai_model_status",
     [](ArgumentTaker& t) {
       auto engine = t.state<InferenceEngine>("engine");
       if (!engine) return t.failure();
       return answer(ai_model_status_command(std::move(engine)));
     }},
    {"serial_connect",
     [](ArgumentTaker& t) {
       // Taking the handle cannot fail, so its place before the manager has no effect on which
       // error is answered.
       AppHandle app = t.app();
       auto manager = t.state<SerialManager>("manager");
       if (!manager) return t.failure();
       auto request = t.value<ConnectRequest>("request");
       if (!request) return t.failure();
       return answer(serial_connect_command(std::move(app), std::move(manager), std::move(*request)));
     }},
    {"serial_disconnect",
     [](ArgumentTaker& t) {
       auto manager = t.state<SerialManager>("manager");
       if (!manager) return t.failure();
       return answer(serial_disconnect_command(std::move(manager)));
     }},
    {"serial_probe",
     [](ArgumentTaker& t) {
       auto manager = t.state<SerialManager>("manager");
       if (!manager) return t.failure();
       auto request = t.value<ProbeRequest>("request");
       if (!request) return t.failure();
       return answer(serial_probe_command(std::move(manager), std::move(*request)));
     }},
    {"serial_list_ports",
     [](ArgumentTaker& t) {
       auto manager = t.state<SerialManager>("manager");
       if (!manager) return t.failure();
       return answer(serial_list_ports_command(std::move(manager)));
     }},
    {"serial_read_db_int",
     [](ArgumentTaker& t) {
       auto manager = t.state<SerialManager>("manager");
       if (!manager) return t.failure();
       auto request = t.value<ReadDbRequest>("request");
       if (!request) return t.failure();
       return answer(serial_read_db_int_command(std::move(manager), std::move(*request)));
     }},
    {"serial_write_db",
     [](ArgumentTaker& t) {
       auto manager = t.state<SerialManager>("manager");
       if (!manager) return t.failure();
       auto request = t.value<WriteDbRequest>("request");
       if (!request) return t.failure();
       return answer(serial_write_db_command(std::move(manager), std::move(*request)));
     }},
    {"serial_write_db_real",
     [](ArgumentTaker& t) {
       auto manager = t.state<SerialManager>("manager");
       if (!manager) return t.failure();
       auto request = t.value<WriteDbRealRequest>("request");
       if (!request) return t.failure();
       return answer(serial_write_db_real_command(std::move(manager), std::move(*request)));
     }},
    {"serial_write_db_bool",
     [](ArgumentTaker& t) {
       auto manager = t.state<SerialManager>("manager");
       if (!manager) return t.failure();
       auto request = t.value<WriteDbBoolRequest>("request");
       if (!request) return t.failure();
       return answer(serial_write_db_bool_command(std::move(manager), std::move(*request)));
     }},
    {"serial_write_coil",
     [](ArgumentTaker& t) {
       auto manager = t.state<SerialManager>("manager");
       if (!manager) return t.failure();
       auto request = t.value<WriteCoilRequest>("request");
       if (!request) return t.failure();
       return answer(serial_write_coil_command(std::move(manager), std::move(*request)));
     }},
    {"serial_write_register",
     [](ArgumentTaker& t) {
       auto manager = t.state<SerialManager>("manager");
       if (!manager) return t.failure();
       auto request = t.value<WriteRegisterRequest>("request");
       if (!request) return t.failure();
       return answer(serial_write_register_command(std::move(manager), std::move(*request)));
     }},
    {"start_register_scan",
     [](ArgumentTaker& t) {
       AppHandle app = t.app();
       auto manager = t.state<SerialManager>("manager");
       if (!manager) return t.failure();
       auto request = t.value<ScanRequest>("request");
       if (!request) return t.failure();
       return answer(start_register_scan_command(std::move(app), std::move(manager), std::move(*request)));
     }},
    {"stop_register_scan",
     [](ArgumentTaker& t) {
       auto manager = t.state<SerialManager>("manager");
       if (!manager) return t.failure();
       return answer(stop_register_scan_command(std::move(manager)));
     }},
    {"replay_start",
     [](ArgumentTaker& t) {
       AppHandle app = t.app();
       auto state = t.state<ReplayState>("state");
       if (!state) return t.failure();
       auto request = t.value<ReplayStartRequest>("request");
       if (!request) return t.failure();
       // The handle and the request are moved in, while the replay state goes as a reference
       // backed by this row's shared_ptr, as in the other replay rows.
       return answer(replay_start_command(std::move(app), *state, std::move(*request)));
     }},
    {"replay_stop",
     [](ArgumentTaker& t) {
       auto state = t.state<ReplayState>("state");
       if (!state) return t.failure();
       return answer(replay_stop_command(*state));
     }},
    {"replay_set_speed",
     [](ArgumentTaker& t) {
       auto state = t.state<ReplayState>("state");
       if (!state) return t.failure();
       auto speed = t.value<double>("speed");
       // Tests whether a number was decoded, not its value: a speed of 0 gets past this line. No
       // range is checked in this row, so the handler receives the number as sent.
       if (!speed) return t.failure();
       return answer(replay_set_speed_command(*state, *speed));
     }},
    {"replay_pause",
     [](ArgumentTaker& t) {
       auto state = t.state<ReplayState>("state");
       if (!state) return t.failure();
       auto paused = t.value<bool>("paused");
       // paused is an optional<bool>, and this asks whether it holds a value. A call with false
       // passes the test and reaches the handler as false; testing *paused here would turn every
       // request to resume into a failure.
       if (!paused) return t.failure();
       return answer(replay_pause_command(*state, *paused));
     }},
    {"replay_seek",
     [](ArgumentTaker& t) {
       auto state = t.state<ReplayState>("state");
       if (!state) return t.failure();
       auto timestamp = t.value<double>("timestamp");
       if (!timestamp) return t.failure();
       return answer(replay_seek_command(*state, *timestamp));
     }},
    {"import_artisan",
     [](ArgumentTaker& t) {
       // The import and export rows depend on no managed state, so a bad request is the one
       // failure they can answer before their handler runs.
       auto request = t.value<ImportArtisanRequest>("request");
       if (!request) return t.failure();
       return answer(import_artisan_command(std::move(*request)));
     }},
    {"export_alog",
     [](ArgumentTaker& t) {
       auto request = t.value<ExportAlogRequest>("request");
       if (!request) return t.failure();
       return answer(export_alog_command(std::move(*request)));
     }},
    {"export_csv",
     [](ArgumentTaker& t) {
       auto request = t.value<ExportCsvRequest>("request");
       if (!request) return t.failure();
       return answer(export_csv_command(std::move(*request)));
     }},
};

// Copies the names in table order during compilation. The array is sized from kCommands, so a new
// row appears in it without further edits.
constexpr std::array<std::string_view, std::size(kCommands)> make_names() {
  std::array<std::string_view, std::size(kCommands)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kCommands[i].name;
  return names;
}
constexpr auto kNames = make_names();
// Makes a change in the number of commands deliberate: adding or dropping a row stops the build
// until this figure is changed too. It counts rows only and does not notice two rows with the same
// name.
static_assert(kNames.size() == 30);

}  // namespace

// The span points into the constexpr array at namespace scope, so it stays valid for the whole run
// and callers need not copy it.
std::span<const std::string_view> command_names() { return kNames; }

// A plain name comparison, separate from the table: a new command, or an unknown one, answers
// false unless it is added here.
bool command_never_blocks(std::string_view command) { return command == "ai_model_status"; }

// An empty optional means that no row has this name, which keeps an unknown command apart from a
// known one that failed, since the latter returns an outcome holding the error.
std::optional<CallOutcome> invoke_handler(std::string_view command, const CallArgs& args, const AppHandle& app,
                                          const ManagedObjects& managed) {
  // A linear search with exact, case-sensitive comparison. The first match returns, so a second
  // row with the same name would not be reached.
  for (const CommandRow& row : kCommands) {
    if (row.name != command) continue;
    ArgumentTaker taker(command, args, app, managed);
    return row.run(taker);
  }
  return std::nullopt;
}

}  // namespace brimvale
