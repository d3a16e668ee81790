/*
 * Builds the texts of an AppError from one table: display() joins prefix and message, debug()
 * wraps the quoted message in the kind's name, and to_json() escapes what display() gives.
 */
#include "core/app_error.h"

#include "core/text_format.h"

namespace brimvale {
namespace {

struct KindText {
  const char* display_prefix;
  const char* debug_name;
};

// Indexed by the Kind value without a bounds check, so rows must follow the enum's order:
// Kind::Import is 3 and picks "Import error: ".
constexpr KindText kKinds[] = {
    {"Serial error: ", "Serial"},     {"Database error: ", "Database"},
    {"AI engine error: ", "AiEngine"}, {"Import error: ", "Import"},
    {"Export error: ", "Export"},     {"IO error: ", "Io"},
    {"Serialization error: ", "Serialization"}, {"SQLite error: ", "Sqlite"},
    {"Auth error: ", "Auth"},         {"Network error: ", "Network"},
};

}  // namespace

std::string AppError::display() const {
  return kKinds[static_cast<int>(kind_)].display_prefix + message_;
}

std::string AppError::debug() const {
  return std::string(kKinds[static_cast<int>(kind_)].debug_name) + "(" + debug_quote(message_) + ")";
}

std::string AppError::to_json() const {
  std::string out;
  append_json_string(out, display());
  return out;
}

}  // namespace brimvale
