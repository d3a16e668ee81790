#pragma once

#include <string>
#include <string_view>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "server/answer_body.h"

namespace brimvale::cloud {

namespace http = boost::beast::http;
using HttpRequest = http::request<http::string_body>;
// Answers are written from blocks of text, so a large one is never copied whole.
using HttpResponse = http::response<AnswerBody>;

// A response with a JSON body (already serialised).
HttpResponse json_response(unsigned status, std::string body);
// The value of `name` in the request's query string, percent-decoded; empty when absent.
std::string query_value(std::string_view target, std::string_view name);
std::string_view target_path(std::string_view target);
std::string_view target_query(std::string_view target);
std::string_view header_value(const HttpRequest& request, std::string_view name);

}  // namespace brimvale::cloud
