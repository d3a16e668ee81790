/*
 * Finds one named argument of a call, decodes it, and returns either the value or the complete
 * rejection text. The read_arg specialisations come from a macro and only pair a type with its
 * decoder, while read_value does the work for them. Its checks run in a fixed order, bytes
 * payload, missing key, then decoding, and the first to fail decides the text.
 */
#include "ipc/arguments.h"

#include "ipc/request_decoders.h"
#include "ipc/value_decoders.h"

namespace brimvale {
namespace {

// With key speed, command play and inner text X this gives "invalid args `speed` for command
// `play`: X".
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view inner) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(inner);
}

// The steps every value argument takes: no bytes payload, the key present
// in the arguments object, its value decodable. A null value is decoded like
// any other and fails unless T accepts null.
template <class T>
Decoded<T> read_value(std::string_view command, std::string_view key, const CallArgs& args,
                      Decoded<T> (*decode)(const nlohmann::json&)) {
  const std::string command_text(command);
  const std::string key_text(key);
  if (args.bytes_payload) {
    return Decoded<T>::failure(invalid_args_text(
        command, key,
        "command " + command_text + " expected a value for key " + key_text + " but the IPC call used a bytes payload"));
  }
  // Stays null both when the arguments are not an object and when the key is absent, so both cases
  // report a missing key. Otherwise it points into args.json, without copying the value.
  const nlohmann::json* value = nullptr;
  if (args.json.is_object()) {
    if (auto it = args.json.find(key_text); it != args.json.end()) value = &*it;
  }
  if (value == nullptr) {
    return Decoded<T>::failure(
        invalid_args_text(command, key, "command " + command_text + " missing required key " + key_text));
  }
  auto decoded = decode(*value);
  // The decoder's error is the bare reason; the key and command are added here, once, so decoders
  // should not add them.
  if (!decoded.ok()) decoded.error = invalid_args_text(command, key, decoded.error);
  return decoded;
}

}  // namespace

// Type must have no comma outside parentheses, or the preprocessor would split it into two macro
// arguments.
#define BRIMVALE_READ_ARG(Type, decoder)                                                                  \
  template <>                                                                                             \
  Decoded<Type> read_arg<Type>(std::string_view command, std::string_view key, const CallArgs& args) { \
    return read_value<Type>(command, key, args, decoder);                                                 \
  }

// A new argument type needs a line here and a declaration in the header: the general template is
// only declared, so a call for an unlisted type would not link.
BRIMVALE_READ_ARG(ConnectRequest, deserialize_connect_request)
BRIMVALE_READ_ARG(ProbeRequest, deserialize_probe_request)
BRIMVALE_READ_ARG(ReadDbRequest, deserialize_read_db_request)
BRIMVALE_READ_ARG(WriteDbRequest, deserialize_write_db_request)
BRIMVALE_READ_ARG(WriteDbRealRequest, deserialize_write_db_real_request)
BRIMVALE_READ_ARG(WriteDbBoolRequest, deserialize_write_db_bool_request)
BRIMVALE_READ_ARG(WriteCoilRequest, deserialize_write_coil_request)
BRIMVALE_READ_ARG(WriteRegisterRequest, deserialize_write_register_request)
BRIMVALE_READ_ARG(ScanRequest, deserialize_scan_request)
BRIMVALE_READ_ARG(ReplayStartRequest, deserialize_replay_start_request)
BRIMVALE_READ_ARG(QueryRequest, deserialize_query_request)
BRIMVALE_READ_ARG(ExecuteRequest, deserialize_execute_request)
BRIMVALE_READ_ARG(std::vector<ExecuteRequest>, deserialize_execute_request_list)
BRIMVALE_READ_ARG(StartSessionRequest, deserialize_start_session_request)
BRIMVALE_READ_ARG(StopSessionRequest, deserialize_stop_session_request)
BRIMVALE_READ_ARG(MarkEventRequest, deserialize_mark_event_request)
BRIMVALE_READ_ARG(ImportArtisanRequest, deserialize_import_artisan_request)
BRIMVALE_READ_ARG(ExportAlogRequest, deserialize_export_alog_request)
BRIMVALE_READ_ARG(ExportCsvRequest, deserialize_export_csv_request)
BRIMVALE_READ_ARG(AiRecommendRequest, deserialize_ai_recommend_request)
BRIMVALE_READ_ARG(std::string, ValueDecoder<std::string>::decode)
BRIMVALE_READ_ARG(double, ValueDecoder<double>::decode)
BRIMVALE_READ_ARG(bool, ValueDecoder<bool>::decode)

#undef BRIMVALE_READ_ARG

}  // namespace brimvale
