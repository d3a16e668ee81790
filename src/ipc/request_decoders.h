#pragma once
// One reader per request record: from the JSON value found under the
// argument key to the record, or the decoding failure text (see
// record_decoder.h for the convention every reader follows).

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ipc/decoded.h"
#include "ipc/request_records.h"

namespace brimvale {

// device and replay records
Decoded<ConnectRequest> deserialize_connect_request(const nlohmann::json& j);
Decoded<ProbeRequest> deserialize_probe_request(const nlohmann::json& j);
Decoded<ReadDbRequest> deserialize_read_db_request(const nlohmann::json& j);
Decoded<WriteDbRequest> deserialize_write_db_request(const nlohmann::json& j);
Decoded<WriteDbRealRequest> deserialize_write_db_real_request(const nlohmann::json& j);
Decoded<WriteDbBoolRequest> deserialize_write_db_bool_request(const nlohmann::json& j);
Decoded<WriteCoilRequest> deserialize_write_coil_request(const nlohmann::json& j);
Decoded<WriteRegisterRequest> deserialize_write_register_request(const nlohmann::json& j);
Decoded<ScanRequest> deserialize_scan_request(const nlohmann::json& j);
Decoded<ReplayStartRequest> deserialize_replay_start_request(const nlohmann::json& j);

// database and session records
Decoded<QueryRequest> deserialize_query_request(const nlohmann::json& j);
Decoded<ExecuteRequest> deserialize_execute_request(const nlohmann::json& j);
// A JSON array of ExecuteRequest, in order; the first failing element's text.
Decoded<std::vector<ExecuteRequest>> deserialize_execute_request_list(const nlohmann::json& j);
Decoded<StartSessionRequest> deserialize_start_session_request(const nlohmann::json& j);
Decoded<StopSessionRequest> deserialize_stop_session_request(const nlohmann::json& j);
Decoded<MarkEventRequest> deserialize_mark_event_request(const nlohmann::json& j);

// file and recommendation records
Decoded<ImportArtisanRequest> deserialize_import_artisan_request(const nlohmann::json& j);
Decoded<ExportAlogRequest> deserialize_export_alog_request(const nlohmann::json& j);
Decoded<ExportCsvRequest> deserialize_export_csv_request(const nlohmann::json& j);
Decoded<AiRecommendRequest> deserialize_ai_recommend_request(const nlohmann::json& j);
Decoded<BeanInput> deserialize_bean_input(const nlohmann::json& j);
Decoded<RoasterInput> deserialize_roaster_input(const nlohmann::json& j);

}  // namespace brimvale
