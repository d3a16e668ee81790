/*
 * Runs one JSON value through the record decoders and through read_arg, and reports the first
 * failure whose text is not in a recognised form. find_unclear_decoding_text holds the list of
 * checks; check_record judges the bare text of a decoder, while check_arg first removes the prefix
 * that read_arg puts in front. Both rely on is_decoding_text for the shared forms and return
 * nullopt when there is nothing to report. A successful decode passes without its value being
 * examined, and exceptions are not caught here, so they reach the caller.
 */
#include "unit/ipc/decoding_property.h"

#include <array>
#include <functional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "ipc/arguments.h"
#include "ipc/request_decoders.h"
#include "core/text_format.h"

namespace brimvale {
namespace {

// substr cuts the count down to what is there, so a text shorter than the prefix simply compares
// unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Accepts a text that opens with one of four forms, has something after that opening and is valid
// UTF-8. Validity is tested by repairing the text with to_valid_utf8 and seeing whether anything
// changed, so a raw byte copied from the input into a message is caught.
bool is_decoding_text(std::string_view text) {
  for (std::string_view form : {"invalid type: ", "invalid value: ", "invalid length ", "missing field `"}) {
    // None of the forms is the start of another, so the first match can settle the answer. A bare
    // "invalid type: " with nothing behind it is refused by the size test.
    if (starts_with(text, form)) return text.size() > form.size() && to_valid_utf8(text) == text;
  }
  return false;
}

// T is deduced from the function pointer, so a caller passes just the decoder. The reader label
// goes into the report and has no influence on the check.
template <class T>
std::optional<std::string> check_record(const char* reader, Decoded<T> (*decode)(const nlohmann::json&),
                                        const nlohmann::json& value) {
  auto d = decode(value);
  if (d.ok() || is_decoding_text(d.error)) return std::nullopt;
  return std::string(reader) + ": \"" + d.error + "\"";
}

// Here T must be given explicitly, because read_arg picks the decoder by type. The command and key
// serve twice: for the call itself and for rebuilding the messages expected from it.
template <class T>
std::optional<std::string> check_arg(std::string_view command, std::string_view key, const CallArgs& args) {
  auto d = read_arg<T>(command, key, args);
  if (d.ok()) return std::nullopt;
  const std::string prefix = "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
  // substr throws when the start lies beyond the end. The min keeps an error shorter than the
  // prefix from throwing: inner is then empty, and the prefix test below rejects the text, so it
  // is still reported.
  const std::string_view inner = std::string_view(d.error).substr(std::min(prefix.size(), d.error.size()));
  // Past the prefix, three inner texts are allowed: a decoding text, the missing-key sentence and
  // the bytes-payload sentence. The last two are compared whole, with this command and key. For
  // db_query, "missing field `sql`" passes through the first branch.
  const bool clear = starts_with(d.error, prefix) &&
                     (is_decoding_text(inner) ||
                      inner == "command " + std::string(command) + " missing required key " + std::string(key) ||
                      inner == "command " + std::string(command) + " expected a value for key " + std::string(key) +
                                   " but the IPC call used a bytes payload");
  if (clear) return std::nullopt;
  return "read_arg " + std::string(command) + ": \"" + d.error + "\"";
}

}  // namespace

std::optional<std::string> find_unclear_decoding_text(const nlohmann::json& value) {
  using Check = std::function<std::optional<std::string>()>;
  // The same value plays two parts: it is decoded directly as a record, and it stands as the
  // arguments object in which a key such as request is looked up.
  const CallArgs args{false, value};
  const CallArgs bytes{true, value};
  // The lambdas capture by reference and run in the loop below, while value, args and bytes are
  // still alive; they must not outlive this call. A new record or command is covered once it has
  // an entry here. The last entry alone uses the bytes flag.
  const Check checks[] = {
      [&] { return check_record("connect", deserialize_connect_request, value); },
      [&] { return check_record("probe", deserialize_probe_request, value); },
      [&] { return check_record("read_db", deserialize_read_db_request, value); },
      [&] { return check_record("write_db", deserialize_write_db_request, value); },
      [&] { return check_record("write_db_real", deserialize_write_db_real_request, value); },
      [&] { return check_record("write_db_bool", deserialize_write_db_bool_request, value); },
      [&] { return check_record("write_coil", deserialize_write_coil_request, value); },
      [&] { return check_record("write_register", deserialize_write_register_request, value); },
      [&] { return check_record("scan", deserialize_scan_request, value); },
      [&] { return check_record("replay_start", deserialize_replay_start_request, value); },
      [&] { return check_record("query", deserialize_query_request, value); },
      [&] { return check_record("execute", deserialize_execute_request, value); },
      [&] { return check_record("execute_list", deserialize_execute_request_list, value); },
      [&] { return check_record("start_session", deserialize_start_session_request, value); },
      [&] { return check_record("stop_session", deserialize_stop_session_request, value); },
      [&] { return check_record("mark_event", deserialize_mark_event_request, value); },
      [&] { return check_record("import_artisan", deserialize_import_artisan_request, value); },
      [&] { return check_record("export_alog", deserialize_export_alog_request, value); },
      [&] { return check_record("export_csv", deserialize_export_csv_request, value); },
      [&] { return check_record("ai_recommend", deserialize_ai_recommend_request, value); },
      [&] { return check_record("bean_input", deserialize_bean_input, value); },
      [&] { return check_record("roaster_input", deserialize_roaster_input, value); },
      [&] { return check_arg<ConnectRequest>("serial_connect", "request", args); },
      [&] { return check_arg<ProbeRequest>("serial_probe", "request", args); },
      [&] { return check_arg<ReadDbRequest>("serial_read_db_int", "request", args); },
      [&] { return check_arg<WriteDbRequest>("serial_write_db", "request", args); },
      [&] { return check_arg<WriteDbRealRequest>("serial_write_db_real", "request", args); },
      [&] { return check_arg<WriteDbBoolRequest>("serial_write_db_bool", "request", args); },
      [&] { return check_arg<WriteCoilRequest>("serial_write_coil", "request", args); },
      [&] { return check_arg<WriteRegisterRequest>("serial_write_register", "request", args); },
      [&] { return check_arg<ScanRequest>("start_register_scan", "request", args); },
      [&] { return check_arg<ReplayStartRequest>("replay_start", "request", args); },
      [&] { return check_arg<QueryRequest>("db_query", "request", args); },
      [&] { return check_arg<ExecuteRequest>("db_execute", "request", args); },
      [&] { return check_arg<std::vector<ExecuteRequest>>("db_execute_batch", "statements", args); },
      [&] { return check_arg<StartSessionRequest>("session_start", "request", args); },
      [&] { return check_arg<StopSessionRequest>("session_stop", "request", args); },
      [&] { return check_arg<MarkEventRequest>("session_mark_event", "request", args); },
      [&] { return check_arg<ImportArtisanRequest>("import_artisan", "request", args); },
      [&] { return check_arg<ExportAlogRequest>("export_alog", "request", args); },
      [&] { return check_arg<ExportCsvRequest>("export_csv", "request", args); },
      [&] { return check_arg<AiRecommendRequest>("ai_recommend_profile", "request", args); },
      [&] { return check_arg<std::string>("session_delete", "sessionId", args); },
      [&] { return check_arg<double>("replay_set_speed", "speed", args); },
      [&] { return check_arg<double>("replay_seek", "timestamp", args); },
      [&] { return check_arg<bool>("replay_pause", "paused", args); },
      [&] { return check_arg<ProbeRequest>("serial_probe", "request", bytes); },
  };
  // Stops at the first problem, so the result depends on the order of the table and later checks
  // are not run for that value.
  for (const auto& check : checks) {
    if (auto problem = check()) return problem;
  }
  return std::nullopt;
}

}  // namespace brimvale
