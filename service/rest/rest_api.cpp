/*
 * Serves one table request from key check to response. The key, table, caller, query and body are
 * checked in that order before a transaction opens; the table operation and its answer then run
 * inside it. Refusals travel as exceptions to handle_rest_request, whose catch blocks turn each
 * kind into a status and a JSON error body.
 */
#include "rest/rest_api.h"

#include <cstdio>
#include <optional>

#include "common/bounded_json.h"
#include "common/random_text.h"
#include "context/caller.h"
#include "rest/rest_error.h"
#include "rest/rows_answer.h"
#include "rest/table_operations.h"

namespace brimvale::cloud {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

HttpResponse error_response(const RestError& error) {
  ordered_json body = {{"code", error.code},
                       {"details", error.details.empty() ? ordered_json(nullptr) : ordered_json(error.details)},
                       {"hint", nullptr},
                       {"message", error.message}};
  // Messages may quote the request, which need not be UTF-8.
  return json_response(error.status, body.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

// The SQLSTATE is tested before the exception type, so SessionEnded gives 401 only if its state is
// none of those above. For any other state, the real text goes to stderr and the client gets a
// general message.
RestError storage_refusal(const StorageError& e) {
  const std::string& state = e.sqlstate();
  if (state == "23505") return RestError(409, state, "duplicate key value violates unique constraint", e.what());
  if (state == "23502" || state == "23514" || state == "22P02" || state == "23503" || state == "22021" ||
      state == "21000") {
    return RestError(400, state, e.what());
  }
  if (state == "42501") return RestError(403, state, e.what());
  if (dynamic_cast<const SessionEnded*>(&e)) return RestError(401, "PGRST301", e.what());
  std::fprintf(stderr, "[rest] storage error %s: %s\n", state.c_str(), e.what());
  return RestError(500, state, "the request could not be stored");
}

// Items match whole and case-sensitively once spaces are trimmed: "resolution=merge-duplicates,
// return=representation" holds both items, but "return" alone matches neither.
bool prefers(std::string_view prefer, std::string_view item) {
  // "a, b" as written by Headers.append, or several headers joined the same way.
  std::size_t start = 0;
  // start is at most prefer.size(), even after a trailing comma, so substr cannot throw; the last
  // part ends the loop through the break.
  while (start <= prefer.size()) {
    std::size_t comma = prefer.find(',', start);
    std::string_view part = prefer.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (part == item) return true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return false;
}

// Beast keeps repeated headers as separate fields; joining them lets prefers() see the items of
// all of them.
std::string joined_header(const HttpRequest& request, std::string_view name) {
  std::string joined;
  auto range = request.equal_range(boost::beast::string_view(name.data(), name.size()));
  for (auto it = range.first; it != range.second; ++it) {
    if (!joined.empty()) joined += ", ";
    joined += std::string(it->value());
  }
  return joined;
}

HttpResponse empty_response(unsigned status) {
  HttpResponse response{static_cast<http::status>(status), 11};
  return response;
}

}  // namespace

HttpResponse handle_rest_request(ServiceContext& context, const HttpRequest& request, std::string_view table_name,
                                 const std::string& client_address) {
  try {
    std::string_view key = header_value(request, "apikey");
    // The constant-time comparison keeps response time from showing how much of a key matched. It
    // comes before the table lookup, so without the key a caller cannot learn which tables exist.
    if (!equal_in_constant_time(key, context.options.publishable_key)) {
      throw RestError(401, "PGRST301", "Invalid API key", "send the publishable key in the apikey header");
    }
    const Table* table = find_table(table_name);
    if (!table) {
      throw RestError(404, "42P01", "relation \"public." + std::string(table_name) + "\" does not exist");
    }
    Caller caller =
        identify_caller(context.jwt, header_value(request, "authorization"), context.options.publishable_key);
    // A token that is expired or fails verification is refused even on read-only tables; it does
    // not fall back to anonymous access.
    if (caller.kind == Caller::Kind::expired_token) throw RestError(401, "PGRST301", "JWT expired");
    if (caller.kind == Caller::Kind::bad_token) throw RestError(401, "PGRST301", "JWT could not be verified");
    // For tables of any other ownership, even GET needs a signed-in user.
    bool needs_user = table->ownership != Ownership::read_only;
    if (needs_user && !caller.is_user()) throw permission_denied(table->name, 401);

    auto parsed = parse_table_query(target_query(request.target()));
    if (auto* bad = std::get_if<QueryError>(&parsed)) throw RestError(400, "PGRST100", bad->message, bad->details);
    const TableQuery& query = std::get<TableQuery>(parsed);

    std::string prefer = joined_header(request, "prefer");
    bool single = header_value(request, "accept").find("application/vnd.pgrst.object+json") != std::string_view::npos;
    bool representation = prefers(prefer, "return=representation");

    json body;
    auto method = request.method();
    // A DELETE body is never parsed; its rows are chosen by the query alone.
    bool writes = method == http::verb::post || method == http::verb::patch;
    if (writes) {
      body = parse_bounded_json<json>(request.body());
      if (body.is_discarded()) {
        throw RestError(400, "PGRST102", "Empty or invalid json",
                        "the request body is not valid JSON or nests deeper than " + std::to_string(max_json_depth) +
                            " levels");
      }
    }

    // Asking for a single object also asks for the rows, even without return=representation. A
    // write with neither builds no RowsAnswer and so takes no share of the answer memory.
    bool return_rows = method == http::verb::get || representation || single;
    Actor actor = caller.is_user() ? request_actor(caller.claims.sub, caller.claims.session_id) : request_actor("", "");
    HttpResponse response;
    // The response is filled inside the transaction but returned only after transact() comes back,
    // so an exception from it replaces a prepared success with an error.
    context.storage.transact(actor, [&](Transaction& tx) {
      TableOperations operations(tx, context.storage.engine(), *table, actor.user_id);
      std::optional<RowsAnswer> answer;
      if (return_rows) {
        // A user's answers count against the user's share wherever they ask
        // from; callers without an account, against their address's.
        std::string holder = caller.is_user() ? "user " + caller.claims.sub : "address " + client_address;
        answer.emplace(context.answer_memory, std::move(holder), context.max_answer_bytes,
                       operations.output_columns(query), single);
      }
      // Null means that no rows are wanted. GET always sets return_rows, so the dereference in its
      // case never meets null.
      RowsAnswer* rows = answer ? &*answer : nullptr;
      unsigned status = 200;
      switch (method) {
        case http::verb::get:
          operations.select(query, *rows);
          break;
        case http::verb::post: {
          InsertMode mode;
          mode.upsert = prefers(prefer, "resolution=merge-duplicates");
          mode.ignore_duplicates = prefers(prefer, "resolution=ignore-duplicates");
          operations.insert(query, body, mode, rows);
          status = 201;
          break;
        }
        case http::verb::patch:
          operations.update(query, body, rows);
          break;
        case http::verb::delete_:
          operations.remove(query, rows);
          break;
        default:
          // Reached only after the earlier checks, so PUT on an unknown table answers 404, not
          // 405.
          throw RestError(405, "PGRST117", "Unsupported HTTP method");
      }
      if (rows) {
        response = rows->respond(status);
      } else {
        // Without rows, an insert keeps 201 and the default 200 becomes 204: a plain PATCH answers
        // 204.
        response = empty_response(status == 201 ? 201 : 204);
      }
    });
    return response;
  } catch (const RestError& e) {
    return error_response(e);
  } catch (const StorageError& e) {
    return error_response(storage_refusal(e));
  } catch (const AnswerTooLarge& e) {
    // The same request would be too large again, so the hint is to ask for less; the busy case
    // below is temporary and gets 503 with a Retry-After of one second.
    return error_response(RestError(500, "54000", e.what(),
                                    "ask for fewer rows (limit and offset, or filters) or fewer columns (select)"));
  } catch (const AnswerMemoryBusy& e) {
    HttpResponse response = error_response(RestError(503, "53200", "the service is busy sending other large answers",
                                                     "try again in a moment"));
    response.set(http::field::retry_after, "1");
    return response;
  }
}

}  // namespace brimvale::cloud
