#pragma once
// Reading a command's value arguments from the call's JSON object, with the
// exact failure texts the page receives:
//   "invalid args `<key>` for command `<cmd>`: <inner text>".

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/decoded.h"
#include "ipc/request_records.h"

namespace brimvale {

// The arguments of one call: a JSON value (normally an object), or raw bytes.
struct CallArgs {
  bool bytes_payload = false;
  nlohmann::json json;
};

// Reads the value under key and decodes it; on failure Decoded::error holds
// the whole rejection text. Specialised for every request record,
// std::vector<ExecuteRequest> (`statements`), std::string (`sessionId`),
// double (`speed`, `timestamp`) and bool (`paused`).
template <class T>
Decoded<T> read_arg(std::string_view command, std::string_view key, const CallArgs& args);

template <>
Decoded<ConnectRequest> read_arg<ConnectRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<ProbeRequest> read_arg<ProbeRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<ReadDbRequest> read_arg<ReadDbRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<WriteDbRequest> read_arg<WriteDbRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<WriteDbRealRequest> read_arg<WriteDbRealRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<WriteDbBoolRequest> read_arg<WriteDbBoolRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<WriteCoilRequest> read_arg<WriteCoilRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<WriteRegisterRequest> read_arg<WriteRegisterRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<ScanRequest> read_arg<ScanRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<ReplayStartRequest> read_arg<ReplayStartRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<QueryRequest> read_arg<QueryRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<ExecuteRequest> read_arg<ExecuteRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<std::vector<ExecuteRequest>> read_arg<std::vector<ExecuteRequest>>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<StartSessionRequest> read_arg<StartSessionRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<StopSessionRequest> read_arg<StopSessionRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<MarkEventRequest> read_arg<MarkEventRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<ImportArtisanRequest> read_arg<ImportArtisanRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<ExportAlogRequest> read_arg<ExportAlogRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<ExportCsvRequest> read_arg<ExportCsvRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<AiRecommendRequest> read_arg<AiRecommendRequest>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<std::string> read_arg<std::string>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<double> read_arg<double>(std::string_view, std::string_view, const CallArgs&);
template <>
Decoded<bool> read_arg<bool>(std::string_view, std::string_view, const CallArgs&);

}  // namespace brimvale
