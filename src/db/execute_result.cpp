/*
 * Turns statement outcomes into JSON text through one shared object writer, so a list element has
 * the same form as a single result.
 */
#include "db/execute_result.h"

#include "ipc/json_writer.h"

namespace brimvale {
namespace {

// Writes into the caller's writer, so it works alone or inside an open array.
void write_execute_result(JsonWriter& w, const ExecuteResult& r) {
  w.begin_object();
  w.field("rowsAffected", r.rowsAffected);
  w.field("lastInsertId", r.lastInsertId);
  w.end_object();
}

}  // namespace

std::string serialize_execute_result(const ExecuteResult& r) {
  JsonWriter w;
  write_execute_result(w, r);
  return w.take();
}

std::string serialize_execute_results(const std::vector<ExecuteResult>& results) {
  JsonWriter w;
  w.begin_array();
  for (const auto& r : results) write_execute_result(w, r);
  w.end_array();
  return w.take();
}

}  // namespace brimvale
