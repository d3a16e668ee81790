/*
 * Turns the register scan payloads into JSON text. Each function fills its own JsonWriter between
 * begin_object and end_object and then takes the finished string, so no state passes between
 * calls. The order of the field calls is the key order in the output.
 */
#include "serial/register_scan_events.h"

#include "ipc/json_writer.h"

namespace brimvale {

std::string serialize_scan_status(const ScanStatus& s) {
  JsonWriter w;
  w.begin_object().field("status", s.status).field("message", s.message).end_object();
  return w.take();
}

std::string serialize_scan_progress(const ScanProgress& p) {
  JsonWriter w;
  w.begin_object();
  w.field("total", static_cast<std::uint64_t>(p.total));
  w.field("scanned", static_cast<std::uint64_t>(p.scanned));
  w.field("errors", static_cast<std::uint64_t>(p.errors));
  w.end_object();
  return w.take();
}

std::string serialize_scan_change(const ScanChange& c) {
  JsonWriter w;
  w.begin_object();
  w.field("address", static_cast<std::uint64_t>(c.address));
  w.field("area", c.area);
  // The key is written in both cases, with null for an absent number.
  w.key("dbNumber");
  if (c.dbNumber) w.value(static_cast<std::uint64_t>(*c.dbNumber));
  else w.null();
  w.field("oldValue", c.oldValue);
  w.field("newValue", c.newValue);
  w.field("changeType", c.changeType);
  w.field("timestamp", c.timestamp);
  w.end_object();
  return w.take();
}

}  // namespace brimvale
