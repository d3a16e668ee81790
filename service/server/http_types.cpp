/*
 * Builds JSON answers and picks requests apart: target_path and target_query split at the first
 * '?', and query_value searches the pairs made from the second half. The string views returned
 * point into the caller's target or request, which must outlive them.
 */
#include "server/http_types.h"

#include "common/query_params.h"

namespace brimvale::cloud {

HttpResponse json_response(unsigned status, std::string body) {
  HttpResponse response{static_cast<http::status>(status), 11};
  response.set(http::field::content_type, "application/json; charset=utf-8");
  response.body() = std::move(body);
  return response;
}

std::string_view target_path(std::string_view target) { return target.substr(0, target.find('?')); }

std::string_view target_query(std::string_view target) {
  std::size_t q = target.find('?');
  return q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
}

std::string query_value(std::string_view target, std::string_view name) {
  auto pairs = split_query(target_query(target));
  // A query that split_query gives nothing for reads like an absent name. Of repeated names, the
  // first wins.
  if (!pairs) return {};
  for (auto& [key, value] : *pairs) {
    if (key == name) return value;
  }
  return {};
}

std::string_view header_value(const HttpRequest& request, std::string_view name) {
  auto it = request.find(boost::beast::string_view(name.data(), name.size()));
  if (it == request.end()) return {};
  return std::string_view(it->value().data(), it->value().size());
}

}  // namespace brimvale::cloud
