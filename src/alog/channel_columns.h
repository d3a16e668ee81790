#pragma once
// Extra channels of a roast log, one column of values per channel aligned
// with the sample times by index: the system's own channels (the object under
// "brimvale_channels") and the originating program's extra devices.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace brimvale {

struct ChannelColumn {
  std::string name;  // channel name or channel code
  std::vector<double> values;  // entry i belongs to sample i
};

// One column per member whose value is a list, in ascending key order;
// entries that are not numbers read as 0.
std::vector<ChannelColumn> collect_channel_columns(const nlohmann::json& object);

// "burner[412]": each column's name and number of values.
std::vector<std::string> channel_summaries(const std::vector<ChannelColumn>& columns);

// The channel code of an extra device from its raw and resolved (placeholders
// substituted) names, or "" when the device maps to no channel.
std::string extra_device_channel_code(const std::string& raw_name, const std::string& resolved_name);

// The extra-device columns of the log, named by channel code, in the order
// extratemp1 then extratemp2, device by device; values are on the sample
// times (resampled when the device's own times differ in number), -1 where a
// device has no reading.
std::vector<ChannelColumn> read_extra_device_columns(const nlohmann::json& log,
                                                     const std::vector<double>& sample_times,
                                                     const std::vector<std::string>& type_names);

// Values taken at each sample time from (channel_times, values): the value at
// the highest index whose time is not after the sample time, -1 when none.
std::vector<double> resample_onto(const std::vector<double>& channel_times, const std::vector<double>& values,
                                  const std::vector<double>& sample_times);

}  // namespace brimvale
