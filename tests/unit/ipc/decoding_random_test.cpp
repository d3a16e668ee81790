// Seeded random arguments through every reader: no crash, every failure a
// clear text. The libFuzzer target (tests/fuzz) searches the same property
// much longer; this keeps it checked on every build.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "unit/ipc/decoding_property.h"

namespace brimvale {
namespace {

using nlohmann::json;

// Builds random JSON that leans towards what the decoders care about: declared keys, limits of
// number types and awkward strings. The engine's output for a seed is fixed by the C++ standard,
// but that of the distributions is not, so another standard library may build other values from
// the same seed.
class RandomArguments {
 public:
  explicit RandomArguments(std::uint64_t seed) : rng_(seed) {}

  // With depth left, pick gives 0 to 8, and both 7 and 8 fall to the default, which makes objects
  // twice as likely as arrays. At depth 0 it gives 0 to 5, scalars only, which is what ends the
  // recursion.
  json value(int depth) {
    switch (pick(depth > 0 ? 9 : 6)) {
      case 0: return nullptr;
      case 1: return pick(2) == 1;
      case 2: return integer();
      case 3: return floating();
      case 4: return text();
      case 5: return text();
      case 6: return array(depth);
      default: return object(depth);
    }
  }

  // Draws up to 11 members, but a key drawn twice overwrites the earlier value, so the object can
  // end up smaller.
  json object(int depth) {
    json o = json::object();
    const int members = pick(12);
    for (int i = 0; i < members; ++i) o[key()] = value(depth - 1);
    return o;
  }

 private:
  // The distribution includes both ends, hence n - 1; n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  json integer() {
    // Mostly neighbours on both sides of a type's limit, such as 255 and 256 or 65535 and 65536.
    // Those built from plain int literals are stored as signed even when positive, whereas parsed
    // text would give unsigned.
    static const std::vector<json> edges = {
        json(0),          json(1),     json(9),          json(255),        json(256),
        json(-1),         json(-32768), json(-32769),    json(32767),      json(32768),
        json(65535),      json(65536), json(4294967295u), json(4294967296u),
        json(18446744073709551615u), json(INT64_MIN), json(INT64_MAX)};
    if (pick(3) == 0) return json(static_cast<std::int64_t>(rng_()));
    return edges[pick(static_cast<int>(edges.size()))];
  }

  json floating() {
    // Includes 1e39, which is too large for a 32-bit float, and 2 to the power 64, one above the
    // largest u64.
    static const double edges[] = {5.0, 4.5, -0.0, 0.1, 1e39, -1e300, 3.4028235e38, 18446744073709551616.0, 1e-320};
    if (pick(3) == 0) return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
    return edges[pick(static_cast<int>(std::size(edges)))];
  }

  json text() {
    // The bytes FF FE are not valid UTF-8, which tests that messages quoting a string repair it
    // first.
    static const char* const texts[] = {"", "s7", "modbus", "12", "say \"hi\"\n", "\x1b", "caf\xC3\xA9", "\xff\xfe",
                                        "SELECT ?1"};
    return texts[pick(static_cast<int>(std::size(texts)))];
  }

  std::string key() {
    // The declared keys of every record (and near misses), so that random
    // objects reach the field decoders, not only the skipping of unknown keys.
    static const char* const keys[] = {
        "request", "statements", "sessionId", "speed", "paused", "timestamp", "portName", "baudRate", "protocol",
        "ipAddress", "connectionType", "registerMap", "port", "pollIntervalMs", "ip", "dbNumber", "start", "value",
        "byteOffset", "bitOffset", "address", "unitId", "functionCode", "area", "dataType", "startAddress",
        "endAddress", "scanIntervalMs", "path", "sql", "params", "beanId", "profileId", "productId", "roasterId",
        "chargeTemp", "chargeWeight", "notes", "name", "operator", "productName", "dropTemp", "rating", "event",
        "auto", "bt", "et", "payload", "bean", "roaster", "targetLevel", "origin", "process", "variety", "moisture",
        "capacity", "heatSource", "manufacturer", "model", "dbnumber", "session_id", ""};
    return keys[pick(static_cast<int>(std::size(keys)))];
  }

  // Up to 21 elements, one more than the 20 positions of StopSessionRequest, so even the longest
  // record can meet an array that is too long.
  json array(int depth) {
    json a = json::array();
    const int elements = pick(22);
    for (int i = 0; i < elements; ++i) a.push_back(value(depth - 1));
    return a;
  }

  std::mt19937_64 rng_;
};

TEST(DecodingRandom, EveryFailureIsAClearText) {
  // The fixed seed makes a failure repeatable; an added or removed draw shifts all values after
  // it.
  RandomArguments random(20240611);
  for (int i = 0; i < 2000; ++i) {
    // An object at the top, since any other value would fail at the key lookup.
    const json args = random.object(4);
    const auto problem = find_unclear_decoding_text(args);
    // By default dump throws on invalid UTF-8, which text() can produce; replace keeps the failing
    // input printable.
    ASSERT_FALSE(problem) << *problem << "\nfor " << args.dump(-1, ' ', false, json::error_handler_t::replace);
    // The same value as a record, not wrapped in the arguments object.
    const json value = random.value(4);
    const auto value_problem = find_unclear_decoding_text(value);
    ASSERT_FALSE(value_problem) << *value_problem << "\nfor "
                                << value.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

}  // namespace
}  // namespace brimvale
