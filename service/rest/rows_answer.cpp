#include "rest/rows_answer.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "common/bounded_json.h"
#include "rest/rest_error.h"

namespace brimvale::cloud {

using ordered_json = nlohmann::ordered_json;

RowsAnswer::RowsAnswer(AnswerMemory& memory, std::string holder, std::size_t max_bytes,
                       std::vector<const Column*> columns, bool single)
    : text_(memory, std::move(holder), max_bytes), columns_(std::move(columns)), single_(single) {
  if (!single_) text_.append('[');
}

void RowsAnswer::add(std::span<const SqlCell> row) {
  ++rows_;
  // A single-row request answers only when there is exactly one: the rest are counted, not written.
  if (single_ && rows_ > 1) return;
  if (rows_ > 1) text_.append(',');
  text_.append('{');
  for (std::size_t i = 0; i < columns_.size() && i < row.size(); ++i) {
    if (i) text_.append(',');
    // Column names come from the catalog: plain identifiers, nothing to escape.
    text_.append('"');
    text_.append(columns_[i]->name);
    text_.append("\":");
    write_value(row[i], *columns_[i]);
  }
  text_.append('}');
}

// The same text as the JSON value of the cell would dump to.
void RowsAnswer::write_value(const SqlCell& cell, const Column& column) {
  if (std::holds_alternative<std::nullptr_t>(cell)) {
    text_.append("null");
    return;
  }
  const auto* text = std::get_if<std::string_view>(&cell);
  const auto* whole = std::get_if<std::int64_t>(&cell);
  switch (column.kind) {
    case ColumnKind::json:
      if (text) {
        // Stored as the text of the value sent; one that does not read back
        // as JSON goes out as the text it is.
        auto parsed = parse_bounded_json<ordered_json>(*text);
        text_.append(parsed.is_discarded() ? ordered_json(*text).dump() : parsed.dump());
        return;
      }
      break;
    case ColumnKind::boolean:
      if (whole) {
        text_.append(*whole != 0 ? "true" : "false");
        return;
      }
      break;
    case ColumnKind::real:
      if (whole) {
        text_.append(ordered_json(static_cast<double>(*whole)).dump());
        return;
      }
      break;
    default:
      break;
  }
  if (whole) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, *whole).ptr;
    text_.append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  } else if (const auto* flag = std::get_if<bool>(&cell)) {
    text_.append(*flag ? "true" : "false");
  } else if (const auto* number = std::get_if<double>(&cell)) {
    text_.append(ordered_json(*number).dump());
  } else {
    text_.append(ordered_json(*text).dump());
  }
}

HttpResponse RowsAnswer::respond(unsigned status) {
  if (single_ && rows_ != 1) {
    throw RestError(406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                    "The result contains " + std::to_string(rows_) + " rows");
  }
  if (!single_) text_.append(']');
  HttpResponse response{static_cast<http::status>(status), 11};
  response.body() = std::move(text_);
  if (single_) {
    response.set(http::field::content_type, "application/vnd.pgrst.object+json; charset=utf-8");
  } else {
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.set("Content-Range", rows_ == 0 ? std::string("*/*") : "0-" + std::to_string(rows_ - 1) + "/*");
  }
  return response;
}

}  // namespace brimvale::cloud
