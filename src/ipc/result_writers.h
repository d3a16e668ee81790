#pragma once
// JSON text of the command result records (compact, keys in declaration
// order, absent values and non-finite numbers as null).

#include <string>

#include "ipc/result_records.h"

namespace brimvale {

class JsonWriter;

std::string serialize_connect_result(const ConnectResult& r);
std::string serialize_probe_result(const ProbeResult& r);
std::string serialize_import_result(const ImportResult& r);
std::string serialize_export_alog_result(const ExportAlogResult& r);
std::string serialize_export_csv_result(const ExportCsvResult& r);
std::string serialize_replay_load_result(const ReplayLoadResult& r);
std::string serialize_start_session_response(const StartSessionResponse& r);
std::string serialize_model_status(const AiModelStatus& r);

// Nested records, written into a writer already in progress.
void serialize_device_info(JsonWriter& w, const DeviceInfo& d);
void serialize_curve_point(JsonWriter& w, const CurvePoint& p);
void serialize_control_event(JsonWriter& w, const ControlEvent& e);
void serialize_phases(JsonWriter& w, const Phases& p);

}  // namespace brimvale
