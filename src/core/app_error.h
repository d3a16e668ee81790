#pragma once
// AppError: the one error type every command answers on failure.
// The front end receives only display(); debug() is used by a start-up abort.

#include <string>
#include <string_view>

namespace brimvale {

class AppError {
 public:
  // Order and names are part of the debug form; keep them.
  enum class Kind { Serial, Database, AiEngine, Import, Export, Io, Serialization, Sqlite, Auth, Network };

  AppError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  static AppError serial(std::string m) { return {Kind::Serial, std::move(m)}; }
  static AppError database(std::string m) { return {Kind::Database, std::move(m)}; }
  static AppError import(std::string m) { return {Kind::Import, std::move(m)}; }
  static AppError exporting(std::string m) { return {Kind::Export, std::move(m)}; }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

  // "Serial error: <message>" and so on.
  std::string display() const;
  // Serial("<message with debug escapes>").
  std::string debug() const;
  // The rejection value of a failed command: one JSON string holding display().
  std::string to_json() const;

  bool operator==(const AppError&) const = default;

 private:
  Kind kind_;
  std::string message_;
};

}  // namespace brimvale
