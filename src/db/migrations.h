#pragma once
// The compiled-in schema migrations, in the order they run.
//
// Frozen: a version name and its text never change once released. Files in
// the field record the names they have applied, and `db_get_migrations`
// hands the texts out as they are. A schema change is a new entry at the end.

#include <array>
#include <string_view>

namespace brimvale {

struct Migration {
  std::string_view version;  // "001_initial_schema" ...; the number is the position
  std::string_view sql;      // one or more statements separated by ";"
};

extern const std::array<Migration, 40> kMigrations;

}  // namespace brimvale
