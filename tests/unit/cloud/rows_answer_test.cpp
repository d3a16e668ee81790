#include "rest/rows_answer.h"

#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "rest/rest_error.h"

namespace brimvale::cloud {
namespace {

using ordered_json = nlohmann::ordered_json;

// How answers were made before they were written from the rows: a JSON tree
// of every row, dumped whole. The written text must be the same.
ordered_json as_tree_value(const SqlCell& cell, const Column& column) {
  if (std::holds_alternative<std::nullptr_t>(cell)) return nullptr;
  if (column.kind == ColumnKind::json) {
    if (const auto* text = std::get_if<std::string_view>(&cell)) {
      auto parsed = ordered_json::parse(*text, nullptr, false);
      return parsed.is_discarded() ? ordered_json(*text) : parsed;
    }
  }
  if (const auto* whole = std::get_if<std::int64_t>(&cell)) {
    if (column.kind == ColumnKind::boolean) return *whole != 0;
    if (column.kind == ColumnKind::real) return static_cast<double>(*whole);
    return *whole;
  }
  if (const auto* flag = std::get_if<bool>(&cell)) return *flag;
  if (const auto* number = std::get_if<double>(&cell)) return *number;
  return std::get<std::string_view>(cell);
}

std::string as_tree(const std::vector<std::vector<SqlCell>>& rows, const std::vector<const Column*>& columns,
                    bool single) {
  ordered_json out = ordered_json::array();
  for (const auto& row : rows) {
    ordered_json object = ordered_json::object();
    for (std::size_t i = 0; i < columns.size(); ++i) object[std::string(columns[i]->name)] = as_tree_value(row[i], *columns[i]);
    out.push_back(std::move(object));
  }
  return single ? out[0].dump() : out.dump();
}

std::string text_of(HttpResponse& response) {
  std::string joined;
  for (const std::string& block : response.body().blocks()) joined += block;
  return joined;
}

const Column text_column{"name", ColumnKind::text};
const Column whole_column{"rating", ColumnKind::integer};
const Column real_column{"charge_temp", ColumnKind::real};
const Column flag_column{"enabled", ColumnKind::boolean};
const Column json_column{"conditions", ColumnKind::json};
const std::vector<const Column*> columns{&text_column, &whole_column, &real_column, &flag_column, &json_column};

TEST(RowsAnswer, WritesTheSameTextAsTheWholeTreeDumped) {
  std::string points = "\"[";
  for (int i = 0; i < 120000; ++i) points += "[" + std::to_string(i) + ",200.5,null,\\\"\\u00e9\\\"],";
  points += "[0]]\"";  // a JSON string holding JSON text, several blocks long once written
  const std::string texts[] = {"plain", "quote \" backslash \\ slash /", "tab\tnew\nline\r\x01\x1f\x7f",
                               "한국어 日本語 中文 \xF0\x9F\x94\xA5", ""};
  const std::string stored_json[] = {"{\"b\":1,\"a\":[true,null,1.5e300]}", "\"text\"", "not json {", "[]",
                                     points};
  std::vector<std::vector<SqlCell>> rows;
  for (std::size_t i = 0; i < 5; ++i) {
    rows.push_back({texts[i], std::int64_t{-9223372036854775807LL + static_cast<long long>(i)},
                    i % 2 ? SqlCell(std::int64_t{200}) : SqlCell(i == 0 ? 0.1 : i == 2 ? -0.0 : 1e-7),
                    i % 2 ? SqlCell(true) : SqlCell(std::int64_t{static_cast<long long>(i)}), stored_json[i]});
  }
  rows.push_back({nullptr, nullptr, std::numeric_limits<double>::infinity(), nullptr, nullptr});
  rows.push_back({std::int64_t{7}, 2.25, std::string_view("12.5"), std::string_view("t"), std::int64_t{3}});

  AnswerMemory memory(64u << 20, 64u << 20);
  RowsAnswer answer(memory, "user a", 32u << 20, columns, false);
  for (const auto& row : rows) answer.add(row);
  HttpResponse response = answer.respond(200);
  EXPECT_EQ(text_of(response), as_tree(rows, columns, false));
  EXPECT_GT(response.body().blocks().size(), 2u);
  EXPECT_EQ(response["Content-Range"], "0-6/*");

  RowsAnswer none(memory, "user a", 32u << 20, columns, false);
  HttpResponse empty = none.respond(200);
  EXPECT_EQ(text_of(empty), "[]");
  EXPECT_EQ(empty["Content-Range"], "*/*");
}

TEST(RowsAnswer, ASingleRowRequestAnswersTheObjectOnlyForExactlyOneRow) {
  AnswerMemory memory(1u << 20, 1u << 20);
  std::vector<std::vector<SqlCell>> rows{{std::string_view("one"), std::int64_t{1}, 1.5, true, std::string_view("{}")},
                                         {std::string_view("two"), std::int64_t{2}, 2.5, false, nullptr}};
  for (std::size_t count : {0u, 1u, 2u}) {
    SCOPED_TRACE(count);
    RowsAnswer answer(memory, "user a", 1u << 20, columns, true);
    for (std::size_t i = 0; i < count; ++i) answer.add(rows[i]);
    if (count == 1) {
      HttpResponse response = answer.respond(200);
      EXPECT_EQ(text_of(response), as_tree({rows[0]}, columns, true));
      EXPECT_EQ(response[http::field::content_type], "application/vnd.pgrst.object+json; charset=utf-8");
      continue;
    }
    try {
      answer.respond(200);
      ADD_FAILURE() << "no refusal";
    } catch (const RestError& e) {
      EXPECT_EQ(e.status, 406u);
      EXPECT_EQ(e.code, "PGRST116");
      EXPECT_EQ(e.details, "The result contains " + std::to_string(count) + " rows");
    }
  }
}

}  // namespace
}  // namespace brimvale::cloud
