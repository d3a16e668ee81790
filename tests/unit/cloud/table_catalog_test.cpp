#include "rest/table_catalog.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "storage/sqlite_storage.h"

namespace brimvale::cloud {
namespace {

// The allow-list and the schema files must name the same tables and columns,
// and every conflict key needs a unique index, or upserts fail at run time.
TEST(TableCatalog, MatchesTheSqliteSchema) {
  auto folder = std::filesystem::temp_directory_path() / ("cloud-catalog-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  {
    auto storage = open_sqlite_storage(folder / "cloud.db");
    ASSERT_EQ(all_tables().size(), 10u);
    for (const Table& table : all_tables()) {
      SCOPED_TRACE(std::string(table.name));
      SqlRows info = run_once(*storage, Actor{}, {"SELECT name, pk FROM pragma_table_info(?)", {std::string(table.name)}});
      std::set<std::string> schema_columns;
      for (const auto& row : info.rows) {
        schema_columns.insert(std::get<std::string>(row[0]));
        if (std::get<std::int64_t>(row[1]) == 1) EXPECT_EQ(std::get<std::string>(row[0]), table.primary_key);
      }
      std::set<std::string> catalog_columns;
      for (const Column& c : table.columns) catalog_columns.insert(std::string(c.name));
      EXPECT_EQ(schema_columns, catalog_columns);
      for (std::string_view key : table.conflict_keys) {
        std::string sql = "INSERT INTO \"" + std::string(table.name) + "\" (\"" + std::string(key) +
                          "\") VALUES (NULL) ON CONFLICT (\"" + std::string(key) + "\") DO NOTHING";
        try {
          run_once(*storage, Actor{}, {sql, {}});
        } catch (const StorageError& e) {
          // A NOT NULL refusal is fine; a missing unique index is not.
          EXPECT_EQ(std::string(e.what()).find("ON CONFLICT"), std::string::npos) << key << ": " << e.what();
        }
      }
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace brimvale::cloud
