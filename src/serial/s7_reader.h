#pragma once
// The S7 live reader: polls the data blocks of an S7RegisterMap from byte 0
// and streams the decoded sensors (see live_reader.h for the loop).
//
// One poll (s7_poll_db_blocks):
//   blocks   the map's dbNumber plus every enabled sensor's own dbNumber,
//            ascending, each once
//   length   map's block: max(readSize, furthest sensor end); other blocks:
//            max(40, furthest end of sensors naming that block)
//   attempts L, then 80 when L > 80, then 40; the first success counts
//   result   one ReadDbResult per block; a block whose attempts all failed is
//            empty; only a poll in which every block failed fails:
//            "All {n} DB reads failed — connection lost"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/app_handle.h"
#include "core/result.h"
#include "runtime/device_worker.h"
#include "serial/live_events.h"
#include "serial/register_map.h"
#include "serial/s7_client.h"

namespace brimvale {

struct S7BlockRead {
  std::uint16_t db_number = 0;
  std::uint16_t length = 0;
};

// Largest end (address + width, 16-bit wrapping) of the enabled sensors whose
// effective block is db; 0 when none.
std::uint16_t s7_db_read_length(const S7RegisterMap& map, std::uint16_t db);
// The same over the enabled sensors whose own dbNumber is db.
std::uint16_t s7_extra_db_read_length(const S7RegisterMap& map, std::uint16_t db);
std::vector<S7BlockRead> s7_blocks_to_read(const S7RegisterMap& map);
std::vector<std::uint16_t> s7_read_attempt_lengths(std::uint16_t length);

// Reads `length` bytes of block `db` from byte 0.
using S7BlockReader = std::function<Result<std::vector<std::uint8_t>>(std::uint16_t db, std::uint16_t length)>;

Result<std::vector<ReadDbResult>> s7_poll_db_blocks(const S7BlockReader& read, const S7RegisterMap& map);
Result<std::vector<ReadDbResult>> s7_poll_db_blocks(S7Client& client, const S7RegisterMap& map);

// Starts the reader thread, which owns the client from now on. Only an
// S7RegisterMap is kept; any other map counts as none. Throws
// "failed to spawn thread: ..." when the system refuses the thread.
WorkerHandle spawn_s7_reader(AppHandle app, S7Client client, std::optional<RegisterMap> register_map,
                             std::uint64_t poll_interval_ms);

}  // namespace brimvale
