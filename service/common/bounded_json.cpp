/*
 * Runs nlohmann's SAX parser over the text with a handler that keeps nothing but a depth counter,
 * so deep or malformed input is turned away before a value is built.
 */
#include "common/bounded_json.h"

namespace brimvale::cloud {

namespace {

// Counts nesting while the parser reads; returning false stops it at once.
struct DepthCheck final : nlohmann::json_sax<nlohmann::json> {
  std::size_t depth = 0;

  // Counts the containers open right now, so siblings add nothing: `[[1],[2]]` peaks at 2. Level
  // 64 passes and level 65 stops the parse.
  bool open() { return ++depth <= max_json_depth; }
  bool close() {
    --depth;
    return true;
  }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  // Makes sax_parse return false for malformed text.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace

bool is_bounded_json(std::string_view text) {
  DepthCheck check;
  return nlohmann::json::sax_parse(text, &check);
}

}  // namespace brimvale::cloud
