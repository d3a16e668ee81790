/*
 * Builds three common refusals as RestErrors, quoting the table or column at fault.
 */
#include "rest/rest_error.h"

namespace brimvale::cloud {

RestError policy_violation(std::string_view table) {
  return RestError(403, "42501",
                   "new row violates row-level security policy for table \"" + std::string(table) + "\"");
}

// Shares SQLSTATE 42501 with policy_violation, but the caller picks the status:
// handle_rest_request passes 401 when no user is signed in.
RestError permission_denied(std::string_view table, unsigned status) {
  return RestError(status, "42501", "permission denied for table " + std::string(table));
}

RestError unknown_column(std::string_view table, std::string_view column) {
  return RestError(400, "42703",
                   "column " + std::string(table) + "." + std::string(column) + " does not exist");
}

}  // namespace brimvale::cloud
