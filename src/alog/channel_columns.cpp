/*
 * Builds columns of extra channel values that line up with the log's samples. The log's own
 * channels are taken as they stand, while read_extra_device_columns resolves a device's name, maps
 * it to a channel code by keyword, picks its time list and resamples when the counts differ.
 * Devices without a code are left out, but two devices may yield the same code, and both columns
 * are then returned for the caller to choose from. A gap is 0 in own columns and -1 in device
 * columns.
 */
#include "alog/channel_columns.h"

#include <algorithm>
#include <cmath>

#include "alog/diagnostics.h"
#include "alog/log_values.h"
#include "alog/name_text.h"

namespace brimvale {

std::vector<ChannelColumn> collect_channel_columns(const nlohmann::json& object) {
  std::vector<ChannelColumn> columns;
  for (const auto& [name, value] : object.items()) {
    if (!value.is_array()) continue;
    columns.push_back({name, numbers_or(value, 0.0)});
  }
  return columns;
}

std::vector<std::string> channel_summaries(const std::vector<ChannelColumn>& columns) {
  std::vector<std::string> out;
  out.reserve(columns.size());
  for (const auto& c : columns) out.push_back(c.name + "[" + std::to_string(c.values.size()) + "]");
  return out;
}

namespace {

// Only ASCII letters matter to the rules: the Korean words have no case and
// no non-ASCII character lower-cases to a letter of the English words.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

// The first match wins, so the order of the tests is part of the rule. Korean words in the
// resolved name go before English words in the raw name, and a raw "Drum Pressure" gives "drum"
// because that word is tested before "pressure".
std::string extra_device_channel_code(const std::string& raw_name, const std::string& resolved_name) {
  const std::string raw = ascii_lower(raw_name);
  const std::string resolved = ascii_lower(resolved_name);
  // A percent sign in either name counts: "버너 %" gives "burner_set", plain "버너" gives "burner".
  const bool percent = contains(resolved, "%") || contains(raw, "%");
  if (contains(resolved, "버너")) return percent ? "burner_set" : "burner";
  if (contains(resolved, "드럼")) return "drum";
  if (contains(resolved, "댐퍼")) return "air_set";
  if (contains(resolved, "공기")) {
    // Tested before the percent sign, so a raw name with both "pa" and "%" gives "damper_set".
    if (contains(raw, "pa")) return "damper_set";
    return percent ? "damper_per" : "damper";
  }
  if (contains(raw, "power")) return "burner_set";
  if (contains(raw, "burner")) return "burner_set";
  if (contains(raw, "airflow")) return "damper_per";
  if (contains(raw, "drum")) return "drum";
  if (contains(raw, "pressure")) return "damper_set";
  if (contains(raw, "damper")) return "damper_set";
  return "";
}

std::vector<double> resample_onto(const std::vector<double>& channel_times, const std::vector<double>& values,
                                  const std::vector<double>& sample_times) {
  // Wanted per sample time t: the highest index k below n whose time is not
  // after t. Sort the indices by time once and keep, along that order, the
  // highest index seen so far; a binary search per sample then answers in
  // O(log n) even when the times are out of order.
  const std::size_t n = std::min(values.size(), channel_times.size());
  std::vector<std::size_t> order;
  order.reserve(n);
  // NaN compares false with every number, which would break the ordering that sort and upper_bound
  // depend on.
  for (std::size_t k = 0; k < n; ++k) {
    if (!std::isnan(channel_times[k])) order.push_back(k);  // NaN is never "not after t"
  }
  // Entries with equal times may land in either order. upper_bound counts them together, and the
  // running maximum then covers them both.
  std::sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return channel_times[a] < channel_times[b]; });
  std::vector<std::size_t> highest_index(order.size());
  // For times {0, 5, 3} the order is {0, 2, 1} and this becomes {0, 2, 2}. A sample at 4 counts
  // two entries and takes value 2; a sample at 6 counts three and still takes value 2, not 1.
  for (std::size_t j = 0; j < order.size(); ++j) highest_index[j] = j == 0 ? order[0] : std::max(highest_index[j - 1], order[j]);

  std::vector<double> out;
  out.reserve(sample_times.size());
  for (const double t : sample_times) {
    // Count of sorted entries whose time is not after t.
    const auto not_after = std::upper_bound(order.begin(), order.end(), t,
                                            [&](double time, std::size_t k) { return time < channel_times[k]; });
    const std::size_t count = static_cast<std::size_t>(not_after - order.begin());
    // A count of 0 means the sample lies before the first usable reading.
    out.push_back(count == 0 ? -1.0 : values[highest_index[count - 1]]);
  }
  return out;
}

namespace {

struct ExtraDeviceSeries {
  const char* values_key;
  const char* names_key;
};
constexpr ExtraDeviceSeries kExtraDeviceSeries[] = {{"extratemp1", "extraname1"}, {"extratemp2", "extraname2"}};

}  // namespace

std::vector<ChannelColumn> read_extra_device_columns(const nlohmann::json& log,
                                                     const std::vector<double>& sample_times,
                                                     const std::vector<std::string>& type_names) {
  std::vector<ChannelColumn> columns;
  const nlohmann::json* times_lists = list_member(log, "extratimex");
  for (const auto& series : kExtraDeviceSeries) {
    const nlohmann::json* devices = list_member(log, series.values_key);
    if (devices == nullptr) continue;
    const nlohmann::json* names = list_member(log, series.names_key);
    for (std::size_t d = 0; d < devices->size(); ++d) {
      const nlohmann::json& device = (*devices)[d];
      if (!device.is_array()) continue;
      std::string raw_name;
      // A missing, short or non-string name entry leaves the raw name empty and is not an error.
      if (names != nullptr && d < names->size() && (*names)[d].is_string()) raw_name = (*names)[d].get<std::string>();
      const std::string resolved_name = substitute_placeholders(raw_name, type_names);
      const std::string code = extra_device_channel_code(raw_name, resolved_name);
      const std::string head = std::string("[alog] extradevice ") + series.values_key + "[" + std::to_string(d) +
                               "] name=\"" + raw_name + "\" resolved=\"" + resolved_name + "\" → ";
      if (code.empty()) {
        write_diagnostic(head + "SKIPPED");
        continue;
      }
      write_diagnostic(head + "code=\"" + code + "\"");

      std::vector<double> channel_times;
      const nlohmann::json* own_times = nullptr;
      if (times_lists != nullptr && !times_lists->empty()) {
        // When there are fewer time lists than devices, the last list serves the rest: with two
        // lists, device 3 uses list 1. The index d is the same for both series, so extratemp1[d]
        // and extratemp2[d] share one time list.
        own_times = &(*times_lists)[std::min(d, times_lists->size() - 1)];
        if (!own_times->is_array()) own_times = nullptr;
      }
      channel_times = own_times != nullptr ? numbers_or(*own_times, 0.0) : sample_times;
      // -1 marks a gap, which parse_alog skips when it fills the points.
      std::vector<double> values = numbers_or(device, -1.0);
      // Only the counts are compared. With equal counts, value i is taken to belong to sample i;
      // with 300 device times against 600 samples, the column is rebuilt with 600 values.
      if (channel_times.size() != sample_times.size()) values = resample_onto(channel_times, values, sample_times);
      columns.push_back({code, std::move(values)});
    }
  }
  if (!columns.empty()) write_diagnostic("[alog] extradevice channels: " + diagnostic_list(channel_summaries(columns)));
  return columns;
}

}  // namespace brimvale
