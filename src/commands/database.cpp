#include "commands/database.h"

// Placeholder bodies: replaced as each command group is built.
namespace brimvale {

Result<std::string> db_query_command(QueryRequest, DatabaseState&) {
  return AppError(AppError::Kind::Database, "db_query is not available yet");
}

Result<std::string> db_execute_command(ExecuteRequest, DatabaseState&) {
  return AppError(AppError::Kind::Database, "db_execute is not available yet");
}

Result<std::string> db_execute_batch_command(std::vector<ExecuteRequest>, DatabaseState&) {
  return AppError(AppError::Kind::Database, "db_execute_batch is not available yet");
}

Result<std::string> db_get_migrations_command() {
  return AppError(AppError::Kind::Database, "db_get_migrations is not available yet");
}

}  // namespace brimvale
