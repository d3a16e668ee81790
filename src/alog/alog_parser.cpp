/*
 * Turns a roast log held as JSON into curve points and passes them to assemble_import_result.
 * parse_alog writes a key dump, checks the three required lists, gathers extra channels from two
 * sources as columns, then walks the samples once and joins row i of the lists and columns into
 * one point. Rows are matched by index alone, so nothing may be removed from a list or column
 * before that last loop.
 */
#include "alog/alog_parser.h"

#include "alog/channel_columns.h"
#include "alog/diagnostics.h"
#include "alog/log_values.h"
#include "alog/roast_events.h"
#include "ipc/json_writer.h"

namespace brimvale {

namespace {

// A list entry inside the key dump: a list shows its first three entries.
std::string entry_summary(const nlohmann::json& v) {
  if (!v.is_array()) return to_json_text(v);
  std::string out = "[";
  for (std::size_t i = 0; i < v.size() && i < 3; ++i) {
    if (i > 0) out += ',';
    out += to_json_text(v[i]);
  }
  // The "...]" ending is added whatever the length: [1,2] shows as "[1,2...]" and an empty list as
  // "[...]".
  return out + "...]";
}

std::string value_summary(const nlohmann::json& v) {
  if (v.is_string()) return "\"" + v.get<std::string>() + "\"";
  if (!v.is_array()) return to_json_text(v);
  std::vector<std::string> samples;
  for (std::size_t i = 0; i < v.size() && i < 5; ++i) samples.push_back(entry_summary(v[i]));
  return "array[" + std::to_string(v.size()) + "] samples=" + diagnostic_list(samples);
}

void dump_keys(const nlohmann::json& log) {
  std::vector<std::string> keys;
  if (log.is_object()) {
    for (const auto& item : log.items()) keys.push_back(item.key());
  }
  write_diagnostic("[alog] Top-level keys (" + std::to_string(keys.size()) + " total): " + diagnostic_list(keys));
  // items() would also walk a list or a scalar, so a log that is not an object stops here.
  if (!log.is_object()) return;
  for (const auto& [key, value] : log.items()) {
    // rfind at position 0 is a prefix test: "extratimex" is listed, "myextra" is not.
    const bool listed = key.rfind("extra", 0) == 0 || key.find("slider") != std::string::npos ||
                        key.find("Slider") != std::string::npos;
    if (listed) write_diagnostic("[alog]   " + key + " = " + value_summary(value));
  }
}

std::vector<std::string> type_names(const nlohmann::json& log) {
  std::vector<std::string> names;
  if (const nlohmann::json* etypes = list_member(log, "etypes")) {
    names.reserve(etypes->size());
    // A non-string entry becomes an empty name instead of being dropped, so later names keep their
    // positions.
    for (const auto& e : *etypes) names.push_back(e.is_string() ? e.get<std::string>() : std::string());
  }
  return names;
}

}  // namespace

Result<ImportResult> parse_alog(const nlohmann::json& log, const std::string& path) {
  dump_keys(log);

  const nlohmann::json* timex = list_member(log, "timex");
  if (timex == nullptr) return AppError::import("Missing 'timex' array in Artisan file");
  const nlohmann::json* temp1 = list_member(log, "temp1");
  if (temp1 == nullptr) return AppError::import("Missing 'temp1' (ET) array in Artisan file");
  const nlohmann::json* temp2 = list_member(log, "temp2");
  if (temp2 == nullptr) return AppError::import("Missing 'temp2' (BT) array in Artisan file");
  // The loop below indexes temp1 and temp2 with the positions of timex, so equal lengths must be
  // settled here.
  if (timex->size() != temp1->size() || timex->size() != temp2->size()) {
    return AppError::import("Artisan file arrays have mismatched lengths");
  }

  std::vector<ChannelColumn> own_columns;
  if (const nlohmann::json* own = member(log, "brimvale_channels"); own != nullptr && own->is_object()) {
    own_columns = collect_channel_columns(*own);
    if (!own_columns.empty()) {
      write_diagnostic("[alog] brimvale_channels found: " + diagnostic_list(channel_summaries(own_columns)));
    }
  }

  const std::vector<double> sample_times = numbers_or(*timex, 0.0);
  const std::vector<ChannelColumn> device_columns = read_extra_device_columns(log, sample_times, type_names(log));

  std::vector<CurvePoint> points;
  points.reserve(sample_times.size());
  for (std::size_t i = 0; i < sample_times.size(); ++i) {
    const nlohmann::json& bt_entry = (*temp2)[i];
    // A sample without a non-negative bean temperature is dropped whole, with its extra channels.
    if (!bt_entry.is_number()) continue;
    const double bt = bt_entry.get<double>();
    if (bt < 0) continue;
    CurvePoint point;
    point.timestamp = sample_times[i];
    point.bt = bt;
    // A missing or negative ET becomes 0, while the point itself is kept.
    point.et = std::max(number_or((*temp1)[i], -1.0), 0.0);
    for (const auto& column : own_columns) {
      if (i >= column.values.size()) continue;
      const double v = column.values[i];
      // Zero counts as no reading, except for burner_set, where it is stored. List entries that
      // are not numbers were read as 0, so in burner_set they are stored as 0 too.
      if (v == 0 && column.name != "burner_set") continue;
      point.extra_channels[column.name] = v;
    }
    for (const auto& column : device_columns) {
      if (i >= column.values.size()) continue;
      const double v = column.values[i];
      if (v < 0) continue;  // -1: the device had no reading
      point.extra_channels.try_emplace(column.name, v);  // an own channel or an earlier device wins
    }
    points.push_back(std::move(point));
  }

  return assemble_import_result(log, path, std::move(points));
}

}  // namespace brimvale
