#include "common/query_params.h"

#include <gtest/gtest.h>

namespace brimvale::cloud {
namespace {

TableQuery parsed(std::string_view text) {
  auto result = parse_table_query(text);
  if (auto* error = std::get_if<QueryError>(&result)) ADD_FAILURE() << text << ": " << error->message;
  return std::holds_alternative<TableQuery>(result) ? std::get<TableQuery>(result) : TableQuery{};
}

TEST(QueryParams, FiltersAsTheClientEncodesThem) {
  struct Case {
    const char* query;
    FilterOp op;
    bool negated;
    std::string value;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"user_id=eq.11111111-2222", FilterOp::eq, false, "11111111-2222", {}},
      {"is_active=eq.true", FilterOp::eq, false, "true", {}},
      {"name=eq.a+b%2Cc", FilterOp::eq, false, "a b,c", {}},  // '+' is a space, %2C a comma
      {"name=eq.", FilterOp::eq, false, "", {}},
      {"status=neq.done", FilterOp::neq, false, "done", {}},
      {"status=in.%28active%2Chandoff_pending%29", FilterOp::in, false, "", {"active", "handoff_pending"}},
      {"id=in.(%22a%2Cb%22,c)", FilterOp::in, false, "", {"a,b", "c"}},
      {"id=in.(%22say+%5C%22hi%5C%22%22)", FilterOp::in, false, "", {"say \"hi\""}},
      {"id=in.()", FilterOp::in, false, "", {}},
      {"deleted_at=is.null", FilterOp::is, false, "null", {}},
      {"deleted_at=not.is.null", FilterOp::is, true, "null", {}},
      {"name=not.eq.x.y", FilterOp::eq, true, "x.y", {}},
      {"name=eq.%C3%A9t%C3%A9", FilterOp::eq, false, "\xC3\xA9t\xC3\xA9", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    TableQuery query = parsed(c.query);
    ASSERT_EQ(query.filters.size(), 1u);
    EXPECT_EQ(query.filters[0].op, c.op);
    EXPECT_EQ(query.filters[0].negated, c.negated);
    EXPECT_EQ(query.filters[0].value, c.value);
    EXPECT_EQ(query.filters[0].values, c.values);
  }
}

TEST(QueryParams, SelectOrderPagingConflictAndColumns) {
  TableQuery query = parsed(
      "select=product_id%2Cproduct_name&roastery_id=eq.r1&status=eq.ACTIVE&order=display_order.asc,name.desc.nullslast"
      "&limit=1&offset=20&on_conflict=user_id&columns=%22id%22%2C%22profile_id%22");
  EXPECT_EQ(query.select, (std::vector<std::string>{"product_id", "product_name"}));
  ASSERT_EQ(query.filters.size(), 2u);
  EXPECT_EQ(query.filters[1].column, "status");
  ASSERT_EQ(query.order.size(), 2u);
  EXPECT_FALSE(query.order[0].descending);
  EXPECT_FALSE(query.order[0].nulls_first.has_value());
  EXPECT_TRUE(query.order[1].descending);
  EXPECT_EQ(query.order[1].nulls_first, false);
  EXPECT_EQ(query.limit, 1);
  EXPECT_EQ(query.offset, 20);
  EXPECT_EQ(query.on_conflict, "user_id");
  EXPECT_EQ(query.columns, (std::vector<std::string>{"id", "profile_id"}));
  EXPECT_TRUE(parsed("select=*").select.empty());
}

TEST(QueryParams, SyntaxErrorsAreRefused) {
  const char* bad[] = {
      "id=x",                       // no operator
      "id=like.x",                  // unknown operator
      "id=in.(a,b",                 // unclosed list
      "id=in.a,b",                  // no parentheses
      "id=in.(a,)",                 // trailing comma
      "id=in.(%22a,b)",             // unclosed quote
      "id=in.(%22a%22b)",           // text after a quoted value
      "deleted_at=is.maybe",        // is takes null, true or false
      "limit=-1", "limit=ten", "offset=1.5",
      "order=id.sideways", "order=id.asc.desc", "order=id.nullsfirst.nullslast",
      "select=id;drop", "select=a(b)", "select=a:b", "select=",
      "on_conflict=a,b", "columns=%22a", "bad%20name=eq.1",
      "id=eq.%zz", "id=eq.%4",
  };
  for (const char* query : bad) {
    SCOPED_TRACE(query);
    EXPECT_TRUE(std::holds_alternative<QueryError>(parse_table_query(query)));
  }
}

TEST(QueryParams, RepeatedColumnsAndEmptyPieces) {
  TableQuery query = parsed("&a=eq.1&&a=neq.2&");
  ASSERT_EQ(query.filters.size(), 2u);
  EXPECT_EQ(query.filters[0].column, "a");
  EXPECT_EQ(query.filters[1].op, FilterOp::neq);
}

}  // namespace
}  // namespace brimvale::cloud
