/*
 * Turns a raw query string into a TableQuery, or into a QueryError at the first part that does not
 * parse. The string is cut at '&' and '=' first and percent-decoded after, so an escaped separator
 * stays inside its value. parse_table_query then hands each decoded value to the small parser for
 * its key, and takes a key it does not know for a filter column. The small parsers return nullopt
 * on failure, and the caller words the error.
 */
#include "common/query_params.h"

#include <charconv>

namespace brimvale::cloud {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Works byte by byte: `a%2Bb+c` becomes `a+b c`, since only a literal '+' turns into a space.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Both hex digits must lie inside the text: `%4` at the end fails, while `%41` with size 3
      // passes at i = 0 and gives 4 * 16 + 1 = 65, 'A'.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex_digit(text[i + 1]);
      int lo = hex_digit(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Accepts 1 to 63 ASCII letters, digits or underscores; a leading digit passes. The ranges are
// spelled out, so the result does not depend on the locale.
bool is_identifier(std::string_view name) {
  if (name.empty() || name.size() > 63) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Returns at least one part, even for empty text, so callers may read parts[0]; `a,,b` gives an
// empty middle part. The views point into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

std::optional<std::int64_t> parse_count(std::string_view text) {
  std::int64_t value = 0;
  // from_chars reports overflow through ec and stops at the first odd character, so `12x` is
  // caught by the end check and `-1` by the sign check.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

QueryError syntax_error(std::string_view what, std::string_view text) {
  return QueryError{"\"failed to parse " + std::string(what) + " (" + std::string(text) + ")\"",
                    "unexpected input in " + std::string(what)};
}

// `(a,"b,c",d)`: values holding , ( ) or " arrive double-quoted, with \ escapes.
std::optional<std::vector<std::string>> parse_in_list(std::string_view text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return std::nullopt;
  std::string_view inner = text.substr(1, text.size() - 2);
  std::vector<std::string> values;
  // `()` is an empty list, not a list holding one empty value.
  if (inner.empty()) return values;
  std::size_t i = 0;
  for (;;) {
    std::string value;
    if (i < inner.size() && inner[i] == '"') {
      ++i;
      bool closed = false;
      while (i < inner.size()) {
        char c = inner[i++];
        // A backslash takes the next character as it is, so `"a\"b"` yields `a"b` and the inner
        // quote does not close the value.
        if (c == '\\' && i < inner.size()) {
          value.push_back(inner[i++]);
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          value.push_back(c);
        }
      }
      if (!closed) return std::nullopt;
      if (i < inner.size() && inner[i] != ',') return std::nullopt;
    } else {
      while (i < inner.size() && inner[i] != ',') {
        char c = inner[i++];
        if (c == '(' || c == ')' || c == '"') return std::nullopt;
        value.push_back(c);
      }
    }
    values.push_back(std::move(value));
    if (i >= inner.size()) return values;
    ++i;  // the comma
    if (i >= inner.size()) return std::nullopt;  // a trailing comma
  }
}

std::optional<Filter> parse_filter(const std::string& column, std::string_view text) {
  Filter filter;
  filter.column = column;
  if (text.starts_with("not.")) {
    filter.negated = true;
    text.remove_prefix(4);
  }
  // The first dot ends the operator, so later dots stay in the operand: `not.eq.1.5` gives a
  // negated eq with value `1.5`. One `not.` is stripped; a second would be read as an operator and
  // fail.
  std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view op = text.substr(0, dot);
  std::string_view operand = text.substr(dot + 1);
  if (op == "eq" || op == "neq") {
    filter.op = op == "eq" ? FilterOp::eq : FilterOp::neq;
    filter.value = std::string(operand);
  } else if (op == "in") {
    auto values = parse_in_list(operand);
    if (!values) return std::nullopt;
    filter.op = FilterOp::in;
    filter.values = std::move(*values);
  } else if (op == "is") {
    if (operand != "null" && operand != "true" && operand != "false") return std::nullopt;
    filter.op = FilterOp::is;
    filter.value = std::string(operand);
  } else {
    return std::nullopt;
  }
  return filter;
}

// Each term is column[.asc|.desc][.nullsfirst|.nullslast]. The direction must come right after the
// column, and nulls_first, once set, refuses a second nulls part; `a.nullslast.desc` fails.
std::optional<std::vector<OrderTerm>> parse_order(std::string_view text) {
  std::vector<OrderTerm> terms;
  for (std::string_view item : split(text, ',')) {
    std::vector<std::string_view> parts = split(item, '.');
    if (parts.size() > 3 || !is_identifier(parts[0])) return std::nullopt;
    OrderTerm term;
    term.column = std::string(parts[0]);
    for (std::size_t i = 1; i < parts.size(); ++i) {
      std::string_view p = parts[i];
      if (p == "asc" && i == 1) {
        term.descending = false;
      } else if (p == "desc" && i == 1) {
        term.descending = true;
      } else if (p == "nullsfirst" && !term.nulls_first) {
        term.nulls_first = true;
      } else if (p == "nullslast" && !term.nulls_first) {
        term.nulls_first = false;
      } else {
        return std::nullopt;
      }
    }
    terms.push_back(std::move(term));
  }
  return terms;
}

std::optional<std::vector<std::string>> parse_name_list(std::string_view text, bool quoted_allowed) {
  std::vector<std::string> names;
  for (std::string_view item : split(text, ',')) {
    // Quotes are only peeled off; the name within must still be an identifier.
    if (quoted_allowed && item.size() >= 2 && item.front() == '"' && item.back() == '"') {
      item = item.substr(1, item.size() - 2);
    }
    if (!is_identifier(item)) return std::nullopt;
    names.emplace_back(item);
  }
  return names;
}

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> split_query(std::string_view query_string) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (query_string.empty()) return pairs;
  for (std::string_view item : split(query_string, '&')) {
    if (item.empty()) continue;
    std::size_t eq = item.find('=');
    // Without '=' eq is npos, so the whole item is the key and the value is empty; `a=b=c` splits
    // at the first '=' into `a` and `b=c`.
    auto key = percent_decode(item.substr(0, eq));
    auto value = percent_decode(eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1));
    if (!key || !value) return std::nullopt;
    pairs.emplace_back(std::move(*key), std::move(*value));
  }
  return pairs;
}

std::variant<TableQuery, QueryError> parse_table_query(std::string_view query_string) {
  auto pairs = split_query(query_string);
  if (!pairs) return QueryError{"malformed percent-encoding in the query string", ""};
  TableQuery query;
  // A repeated select, order or limit replaces the earlier one, while filters add up, so
  // `id=neq.1&id=neq.2` keeps both.
  for (auto& [key, value] : *pairs) {
    if (key == "select") {
      if (value == "*") {
        query.select.clear();
        continue;
      }
      auto names = parse_name_list(value, false);
      if (!names) return syntax_error("select", value);
      query.select = std::move(*names);
    } else if (key == "order") {
      auto terms = parse_order(value);
      if (!terms) return syntax_error("order", value);
      query.order = std::move(*terms);
    } else if (key == "limit" || key == "offset") {
      auto count = parse_count(value);
      if (!count) return syntax_error(key, value);
      (key == "limit" ? query.limit : query.offset) = count;
    } else if (key == "on_conflict") {
      if (!is_identifier(value)) return syntax_error(key, value);
      query.on_conflict = value;
    } else if (key == "columns") {
      auto names = parse_name_list(value, true);
      if (!names) return syntax_error(key, value);
      query.columns = std::move(*names);
    } else {
      if (!is_identifier(key)) return syntax_error("filter", key);
      auto filter = parse_filter(key, value);
      if (!filter) return syntax_error("filter", key + "=" + value);
      query.filters.push_back(std::move(*filter));
    }
  }
  return query;
}

}  // namespace brimvale::cloud
