/*
 * Plans block reads from a register map, runs them and decodes the replies into sensor values for
 * the live reader loop. The worker thread started here holds the client and the map in one
 * context, and its poll callback hands both to the block poll. Each poll plans its blocks and
 * lengths afresh from the enabled sensors, then reads them one after another through a callback,
 * so planning and decoding need no connection.
 */
#include "serial/s7_reader.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "serial/live_reader.h"

namespace brimvale {
namespace {

constexpr std::uint16_t kFallbackLength = 80;
constexpr std::uint16_t kMinimumLength = 40;

// The offset just past the sensor's last byte, which is also how many bytes a read from byte 0
// needs to cover it. An f32 at address 76 ends at 80, a two-byte type there at 78.
std::uint16_t sensor_end(const SensorMapping& s) {
  const std::uint16_t width = (s.data_type == "f32" || s.data_type == "u32") ? 4 : 2;
  return static_cast<std::uint16_t>(s.address + width);
}

std::uint16_t effective_db(const S7RegisterMap& map, const SensorMapping& s) {
  return s.db_number.value_or(map.db_number);
}

// Decodes from the first attempt that succeeds. ok reports the read alone, so it is true even when
// no sensor yields a value; after a failure the result carries just the block number.
ReadDbResult read_block(const S7BlockReader& read, const S7RegisterMap& map, const S7BlockRead& block,
                        bool& ok) {
  ReadDbResult result;
  result.dbNumber = block.db_number;
  ok = false;
  std::vector<std::uint8_t> bytes;
  for (std::uint16_t length : s7_read_attempt_lengths(block.length)) {
    auto attempt = read(block.db_number, length);
    if (attempt.ok()) {
      bytes = std::move(attempt).value();
      ok = true;
      break;
    }
  }
  if (!ok) return result;
  for (const auto& [key, sensor] : map.sensors) {
    if (!sensor.enabled || effective_db(map, sensor) != block.db_number) continue;
    // A shorter fallback read can end before a sensor does. A sensor that decodes to nothing gets
    // no key, rather than a zero.
    if (auto value = decode_s7_sensor(bytes, sensor)) result.parsed[key] = *value;
  }
  result.rawHex = raw_hex_text(bytes);
  result.byteCount = bytes.size();
  return result;
}

struct S7ReaderContext {
  S7ReaderContext(AppHandle a, S7Client c, std::optional<S7RegisterMap> m)
      : app(std::move(a)), client(std::move(c)), map(std::move(m)) {}
  AppHandle app;
  S7Client client;
  std::optional<S7RegisterMap> map;
};

}  // namespace

std::uint16_t s7_db_read_length(const S7RegisterMap& map, std::uint16_t db) {
  std::uint16_t longest = 0;
  for (const auto& [key, sensor] : map.sensors) {
    if (sensor.enabled && effective_db(map, sensor) == db) longest = std::max(longest, sensor_end(sensor));
  }
  return longest;
}

std::uint16_t s7_extra_db_read_length(const S7RegisterMap& map, std::uint16_t db) {
  std::uint16_t longest = 0;
  for (const auto& [key, sensor] : map.sensors) {
    // An empty db_number does not equal any db, so sensors that rely on the map's own block are
    // left out.
    if (sensor.enabled && sensor.db_number == db) longest = std::max(longest, sensor_end(sensor));
  }
  return longest;
}

std::vector<S7BlockRead> s7_blocks_to_read(const S7RegisterMap& map) {
  // Starting with the map's block leaves something to read even with no sensor enabled. Map block
  // 5 with sensors in 3, 3 and 9 gives 3, 5, 9.
  std::set<std::uint16_t> numbers{map.db_number};
  for (const auto& [key, sensor] : map.sensors) {
    if (sensor.enabled && sensor.db_number) numbers.insert(*sensor.db_number);
  }
  std::vector<S7BlockRead> blocks;
  for (std::uint16_t db : numbers) {
    // With read_size 100 and a furthest sensor end of 124, the map's block is read with 124 bytes.
    const std::uint16_t length = db == map.db_number
                                     ? std::max(map.read_size, s7_db_read_length(map, db))
                                     : std::max(kMinimumLength, s7_extra_db_read_length(map, db));
    blocks.push_back({db, length});
  }
  return blocks;
}

std::vector<std::uint16_t> s7_read_attempt_lengths(std::uint16_t length) {
  std::vector<std::uint16_t> lengths{length};
  // The strict comparison keeps 80 from being tried twice: 200 gives 200, 80, 40, but 80 gives 80,
  // 40.
  if (length > kFallbackLength) lengths.push_back(kFallbackLength);
  lengths.push_back(kMinimumLength);
  return lengths;
}

Result<std::vector<ReadDbResult>> s7_poll_db_blocks(const S7BlockReader& read, const S7RegisterMap& map) {
  const auto blocks = s7_blocks_to_read(map);
  std::vector<ReadDbResult> results;
  bool any_ok = false;
  // A failed block does not end the poll; its empty result keeps its place, so results line up
  // with blocks.
  for (const auto& block : blocks) {
    bool ok = false;
    results.push_back(read_block(read, map, block, ok));
    any_ok = any_ok || ok;
  }
  if (!any_ok) {
    return AppError::serial("All " + std::to_string(blocks.size()) + " DB reads failed — connection lost");
  }
  return results;
}

Result<std::vector<ReadDbResult>> s7_poll_db_blocks(S7Client& client, const S7RegisterMap& map) {
  return s7_poll_db_blocks(
      [&client](std::uint16_t db, std::uint16_t length) { return client.read_db(db, 0, length); }, map);
}

WorkerHandle spawn_s7_reader(AppHandle app, S7Client client, std::optional<RegisterMap> register_map,
                             std::uint64_t poll_interval_ms) {
  client.set_read_timeout(std::chrono::milliseconds(500));
  std::optional<S7RegisterMap> map;
  if (register_map) {
    if (auto* s7 = std::get_if<S7RegisterMap>(&*register_map)) map = std::move(*s7);
  }
  register_map.reset();
  auto context = std::make_shared<S7ReaderContext>(std::move(app), std::move(client), std::move(map));
  return spawn_worker([context = std::move(context), poll_interval_ms](const std::atomic<bool>& stop) mutable {
    LiveReaderSettings settings{"S7", poll_interval_ms, AirflowKeyOrder::DamperPerFirst};
    LivePollFn poll = [&context]() -> Result<LivePoll> {
      // Without a map the poll succeeds with no blocks, so missing configuration is not reported
      // as a lost connection.
      if (!context->map) {
        std::fprintf(stderr,
                     "[S7 reader] No register map — skipping DB reads. Configure a register map for this roaster.\n");
        return LivePoll(std::vector<ReadDbResult>{});
      }
      auto blocks = s7_poll_db_blocks(context->client, *context->map);
      if (!blocks.ok()) return std::move(blocks).error();
      return LivePoll(std::move(blocks).value());
    };
    // poll refers to context, so context may be released only once the loop has returned.
    run_live_reader(settings, poll, stop, context->app, system_live_clock());
    context.reset();  // closes the controller connection as the reader ends
  });
}

}  // namespace brimvale
