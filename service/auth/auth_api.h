#pragma once

#include <string>
#include <string_view>

#include "context/service_context.h"
#include "server/http_types.h"

namespace brimvale::cloud {

// The account endpoints under /auth/v1: signup, token (password and
// refresh_token grants), user (GET, PUT), recover, verify, logout.
// `path` is the part after "/auth/v1".
HttpResponse handle_auth_request(ServiceContext& context, const HttpRequest& request, std::string_view path,
                                 const std::string& client_address);

}  // namespace brimvale::cloud
