#pragma once

#include <string>
#include <string_view>

#include "context/service_context.h"
#include "server/http_types.h"

namespace brimvale::cloud {

// The table endpoints: GET, POST, PATCH and DELETE on /rest/v1/<table>.
// `table_name` is the path after "/rest/v1/"; `client_address` holds the
// answers of a caller without an account.
HttpResponse handle_rest_request(ServiceContext& context, const HttpRequest& request, std::string_view table_name,
                                 const std::string& client_address);

}  // namespace brimvale::cloud
