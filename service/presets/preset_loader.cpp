/*
 * Loads rows of the read-only tables from a JSON file within one storage transaction. The document
 * is first brought to one shape, an object of table names with arrays of rows; load_row then turns
 * each row into a parameterised upsert. A bad table, row or column throws out of the transaction's
 * callback, with a text that names the place, such as "manufacturers[3]".
 */
#include "presets/preset_loader.h"

#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "common/time_text.h"
#include "rest/column_values.h"
#include "rest/rest_error.h"
#include "rest/table_catalog.h"

namespace brimvale::cloud {

namespace {

using json = nlohmann::json;

void load_row(Transaction& tx, const Table& table, const json& row, const std::string& where) {
  if (!row.is_object()) throw std::runtime_error(where + " is not an object");
  std::string now = now_iso();
  std::string columns, placeholders, updates;
  std::vector<SqlValue> values;
  // Extends the column list, the placeholders and the values in step, so that the nth "?" belongs
  // to the nth value. The name put into the SQL is the catalog's, found by the row's key. The
  // primary key stays out of the updates because it is what the conflict is matched on.
  auto add = [&](const Column& column, SqlValue value) {
    if (!columns.empty()) {
      columns += ", ";
      placeholders += ", ";
    }
    columns += "\"" + std::string(column.name) + "\"";
    placeholders += "?";
    if (column.name != table.primary_key) {
      if (!updates.empty()) updates += ", ";
      updates += "\"" + std::string(column.name) + "\" = excluded.\"" + std::string(column.name) + "\"";
    }
    values.push_back(std::move(value));
  };
  for (const auto& item : row.items()) {
    const Column* column = table.find(item.key());
    if (!column) throw std::runtime_error(where + ": unknown column " + item.key());
    try {
      add(*column, value_from_json(item.value(), *column));
    } catch (const RestError& e) {
      throw std::runtime_error(where + ": " + e.message);
    }
  }
  if (!row.contains(std::string(table.primary_key))) {
    throw std::runtime_error(where + ": missing " + std::string(table.primary_key));
  }
  // Stamps given in the file are kept; absent ones get the load time. A table loaded here must
  // therefore have both columns.
  for (std::string_view stamp : {"created_at", "updated_at"}) {
    if (!row.contains(std::string(stamp))) add(*table.find(stamp), now);
  }
  // The service's own presets are the built-in ones.
  if (table.name == "roaster_presets" && !row.contains("source")) add(*table.find("source"), std::string("built-in"));
  // With primary key "id" and a further column "name", the statement ends in: ON CONFLICT ("id")
  // DO UPDATE SET "name" = excluded."name", where excluded is the row that was to be inserted.
  std::string sql = "INSERT INTO \"" + std::string(table.name) + "\" (" + columns + ") VALUES (" + placeholders +
                    ") ON CONFLICT (\"" + std::string(table.primary_key) + "\") DO " +
                    (updates.empty() ? std::string("NOTHING") : "UPDATE SET " + updates);
  tx.run({sql, values});
}

}  // namespace

std::size_t load_presets(Storage& storage, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  // The false turns parse exceptions off: malformed text gives a discarded value, which the next
  // line reports with the file's name.
  json document = json::parse(in, nullptr, false);
  if (document.is_discarded()) throw std::runtime_error(file.string() + " is not valid JSON");
  // A bare array [a, b] becomes {"roaster_presets": [a, b]}, so the loop below knows only one
  // shape.
  if (document.is_array()) document = json{{"roaster_presets", document}};
  if (!document.is_object()) throw std::runtime_error(file.string() + " holds neither an object nor an array");

  std::size_t loaded = 0;
  storage.transact(Actor{Actor::Kind::loader, {}, {}}, [&](Transaction& tx) {
    for (const auto& [name, rows] : document.items()) {
      const Table* table = find_table(name);
      if (!table || table->writable_by_users()) {
        throw std::runtime_error("\"" + name + "\" is not one of the read-only tables");
      }
      if (!rows.is_array()) throw std::runtime_error("\"" + name + "\" must hold an array of rows");
      for (std::size_t i = 0; i < rows.size(); ++i) {
        load_row(tx, *table, rows[i], name + "[" + std::to_string(i) + "]");
        ++loaded;
      }
    }
  });
  return loaded;
}

}  // namespace brimvale::cloud
