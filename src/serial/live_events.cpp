/*
 * Builds the JSON text of the live events and hands it to the app under the matching event name.
 * Each payload is complete before emit is called, and the serializers keep no state between calls.
 * A data point writes its raw blocks through the same writer, so they nest inside its own object.
 */
#include "serial/live_events.h"

#include "ipc/json_writer.h"

namespace brimvale {

// Writes one complete object at the writer's current position; the caller must have opened the
// place for it, as the dbBlocks array does.
void serialize_read_db_result(JsonWriter& w, const ReadDbResult& block) {
  w.begin_object();
  w.field("dbNumber", static_cast<std::uint64_t>(block.dbNumber));
  w.field("rawHex", block.rawHex);
  w.field("byteCount", block.byteCount);
  w.key("parsed").begin_object();
  for (const auto& [key, value] : block.parsed) w.field(key, value);
  w.end_object();
  w.end_object();
}

std::string serialize_roasting_data(const RoastingDataPoint& point) {
  JsonWriter w;
  w.begin_object();
  w.field("sessionId", point.sessionId);
  w.field("timestamp", point.timestamp);
  w.field("bt", point.bt);
  w.field("et", point.et);
  w.field("ror", point.ror);
  w.field("airRor", point.airRor);
  w.field("power", point.power);
  w.field("airflow", point.airflow);
  w.field("drumSpeed", point.drumSpeed);
  w.field("pressure", point.pressure);
  if (point.dbBlocks) {
    w.key("dbBlocks").begin_array();
    for (const auto& block : *point.dbBlocks) serialize_read_db_result(w, block);
    w.end_array();
  }
  w.end_object();
  return w.take();
}

std::string roasting_status_payload(std::string_view status, std::string_view message) {
  JsonWriter w;
  w.begin_object().field("message", message).field("status", status).end_object();
  return w.take();
}

void emit_roasting_data(const AppHandle& app, const RoastingDataPoint& point) {
  app.emit(kRoastingDataEvent, serialize_roasting_data(point));
}

void emit_roasting_status(const AppHandle& app, std::string_view status, std::string_view message) {
  app.emit(kRoastingStatusEvent, roasting_status_payload(status, message));
}

std::string raw_hex_text(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Two digits and a space per byte, one character more than needed, so the text does not grow in
  // the loop.
  text.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += ' ';
    // High half first: 0x0A gives '0' from the shift and 'A' from the mask.
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace brimvale
