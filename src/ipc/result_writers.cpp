/*
 * Writes the result records as compact JSON in one pass over a JsonWriter. Functions taking a
 * writer append one object or array to it, so they may be called only where a value may stand, for
 * instance right after key(). The ones returning a string own a local writer, open and close the
 * outermost object and move the text out. Keys appear in call order, so reordering the calls
 * changes the text.
 */
#include "ipc/result_writers.h"

#include "ipc/json_writer.h"

namespace brimvale {
namespace {

// The caller has already written the key. The brackets are written even with no events, giving []
// and not null.
void write_control_events(JsonWriter& w, const std::vector<ControlEvent>& events) {
  w.begin_array();
  for (const auto& e : events) serialize_control_event(w, e);
  w.end_array();
}

}  // namespace

void serialize_device_info(JsonWriter& w, const DeviceInfo& d) {
  w.begin_object()
      .field("manufacturer", d.manufacturer)
      .field("model", d.model)
      .field("firmware", d.firmware)
      .end_object();
}

// The object opened after key("extra_channels") is that key's value, hence the two end_object
// calls in a row: the first closes the channels, the second the point. A point without channels
// gets {}. The std::map yields its names in ascending order, each once.
void serialize_curve_point(JsonWriter& w, const CurvePoint& p) {
  w.begin_object().field("timestamp", p.timestamp).field("bt", p.bt).field("et", p.et).key("extra_channels");
  w.begin_object();
  for (const auto& [name, value] : p.extra_channels) w.field(name, value);
  w.end_object();
  w.end_object();
}

void serialize_control_event(JsonWriter& w, const ControlEvent& e) {
  w.begin_object().field("timestamp", e.timestamp).field("eventType", e.eventType).field("value", e.value).end_object();
}

void serialize_phases(JsonWriter& w, const Phases& p) {
  w.begin_object()
      .field("drying_time", p.drying_time)
      .field("drying_pct", p.drying_pct)
      .field("drying_temp_rise", p.drying_temp_rise)
      .field("maillard_time", p.maillard_time)
      .field("maillard_pct", p.maillard_pct)
      .field("maillard_temp_rise", p.maillard_temp_rise)
      .field("development_time", p.development_time)
      .field("development_pct", p.development_pct)
      .field("development_temp_rise", p.development_temp_rise)
      .end_object();
}

std::string serialize_connect_result(const ConnectResult& r) {
  JsonWriter w;
  w.begin_object().field("success", r.success).key("deviceInfo");
  serialize_device_info(w, r.deviceInfo);
  w.end_object();
  return w.take();
}

std::string serialize_probe_result(const ProbeResult& r) {
  JsonWriter w;
  w.begin_object()
      .field("status", r.status)
      .field("detail", r.detail)
      .field("tcpReachable", r.tcpReachable)
      .field("protocolOk", r.protocolOk)
      .field("latencyMs", r.latencyMs)
      .end_object();
  // take() moves the buffer out, so nothing may be written through w after it.
  return w.take();
}

std::string serialize_import_result(const ImportResult& r) {
  JsonWriter w;
  // About what a point takes with its extra channels, and room for the
  // reply envelope around it.
  const std::size_t channels = r.curve_points.empty() ? 0 : r.curve_points.front().extra_channels.size();
  // For example, 1000 points with 2 channels and 10 events reserve 1024 + 1000 * (64 + 64) + 640 =
  // 129664 bytes. The first point stands for the rest; if others hold more channels the string
  // simply grows, so the estimate affects speed and not the text.
  w.reserve(1024 + r.curve_points.size() * (64 + 32 * channels) + r.control_events.size() * 64);
  w.begin_object().field("success", r.success).field("name", r.name).key("curve_points");
  w.begin_array();
  for (const auto& p : r.curve_points) serialize_curve_point(w, p);
  w.end_array();
  w.field("point_count", r.point_count)
      .field("first_crack_time", r.first_crack_time)
      .field("drop_time", r.drop_time)
      .field("turning_point_time", r.turning_point_time)
      .field("dry_end_time", r.dry_end_time)
      .field("charge_bt", r.charge_bt)
      .field("charge_et", r.charge_et)
      .field("tp_bt", r.tp_bt)
      .field("dry_end_bt", r.dry_end_bt)
      .field("fc_bt", r.fc_bt)
      .field("drop_bt", r.drop_bt)
      .key("phases");
  // Optional numbers and strings go through field(), but JsonWriter has no value() for Phases, so
  // both cases are spelled out. The null branch is needed because the key is already in the text
  // and must get a value.
  if (r.phases) {
    serialize_phases(w, *r.phases);
  } else {
    w.null();
  }
  w.key("control_events");
  write_control_events(w, r.control_events);
  w.field("total_roast_time", r.total_roast_time)
      .field("weight", r.weight)
      .field("roaster_name", r.roaster_name)
      .field("sampling_interval", r.sampling_interval)
      .end_object();
  return w.take();
}

std::string serialize_export_alog_result(const ExportAlogResult& r) {
  JsonWriter w;
  w.begin_object().field("success", r.success).field("path", r.path).field("file_size", r.file_size).end_object();
  return w.take();
}

std::string serialize_export_csv_result(const ExportCsvResult& r) {
  JsonWriter w;
  w.begin_object().field("success", r.success).field("path", r.path).field("row_count", r.row_count).end_object();
  return w.take();
}

std::string serialize_replay_load_result(const ReplayLoadResult& r) {
  JsonWriter w;
  w.begin_object()
      .field("success", r.success)
      .field("pointCount", r.pointCount)
      .field("totalTime", r.totalTime)
      .field("name", r.name)
      .key("controlEvents");
  // The chain stops here because the helper takes the writer as an argument; the outer object
  // stays open and the fields after it continue it.
  write_control_events(w, r.controlEvents);
  w.field("chargeBt", r.chargeBt)
      .field("chargeEt", r.chargeEt)
      .field("turningPointTime", r.turningPointTime)
      .field("tpBt", r.tpBt)
      .field("dryEndTime", r.dryEndTime)
      .field("dryEndBt", r.dryEndBt)
      .field("firstCrackTime", r.firstCrackTime)
      .field("fcBt", r.fcBt)
      .field("dropTime", r.dropTime)
      .field("dropBt", r.dropBt)
      .end_object();
  return w.take();
}

std::string serialize_start_session_response(const StartSessionResponse& r) {
  JsonWriter w;
  w.begin_object().field("sessionId", r.sessionId).field("startTime", r.startTime).end_object();
  return w.take();
}

// version and path take the optional overload, so nullopt keeps the key and writes null.
std::string serialize_model_status(const AiModelStatus& r) {
  JsonWriter w;
  w.begin_object().field("loaded", r.loaded).field("version", r.version).field("path", r.path).end_object();
  return w.take();
}

}  // namespace brimvale
