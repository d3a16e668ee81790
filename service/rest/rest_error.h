#pragma once

#include <exception>
#include <string>

namespace brimvale::cloud {

// A refused table request, in the error shape the table client reads:
// {"code","details","hint","message"} with an HTTP status. Thrown inside a
// transaction so that the transaction rolls back.
struct RestError : std::exception {
  RestError(unsigned status, std::string code, std::string message, std::string details = {})
      : status(status), code(std::move(code)), message(std::move(message)), details(std::move(details)) {}
  const char* what() const noexcept override { return message.c_str(); }

  unsigned status;
  std::string code;
  std::string message;
  std::string details;
};

RestError policy_violation(std::string_view table);
RestError permission_denied(std::string_view table, unsigned status);
RestError unknown_column(std::string_view table, std::string_view column);

}  // namespace brimvale::cloud
