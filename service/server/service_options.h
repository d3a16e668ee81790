#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brimvale::cloud {

// The publishable key of the local service: public by design (it only lets a
// client sign up, sign in and read the read-only tables).
inline constexpr const char* default_publishable_key = "brimvale-local-publishable-key";
inline constexpr std::uint16_t default_port = 54321;

struct ServiceOptions {
  std::filesystem::path data_dir;  // SQLite file, JWT secret, outbox
  std::string database_url;        // postgresql://… instead of the SQLite file
  std::uint16_t port = default_port;
  std::string publishable_key = default_publishable_key;
  std::vector<std::string> allow_origins;
  std::filesystem::path jwt_secret_file;
  std::filesystem::path outbox_dir;  // where reset mails go without an SMTP relay
  std::string public_url;            // the address mailed links point to
  std::string smtp_host;             // --smtp-relay HOST:PORT
  std::uint16_t smtp_port = 25;
  std::string mail_from = "brimvale-cloud@localhost";
  // The header in which a trusted proxy in front passes the client's address
  // (X-Forwarded-For: its last entry). Without it every client is the peer.
  std::string client_address_header;
  std::optional<std::filesystem::path> presets_file;  // `load-presets FILE`
  // The memory table answers being built or sent share (--answer-memory-mib);
  // one answer may take half of it.
  std::size_t answer_memory_bytes = std::size_t{2} << 30;
  // How long a request may take to arrive, and a client may read nothing of
  // its answer (--request-timeout-seconds).
  std::chrono::seconds request_timeout{60};
};

// Parses `brimvale-cloud [--data DIR | --database URL] [--port N]
// [--publishable-key KEY] [--allow-origin O]… [--jwt-secret-file F]
// [--outbox DIR] [--public-url URL] [--smtp-relay HOST:PORT] [--mail-from A]
// [--client-address-header NAME] [--answer-memory-mib N]
// [--request-timeout-seconds N] [load-presets FILE]`. Fills the defaults
// (data folder, outbox). Answers the error text on bad arguments.
std::variant<ServiceOptions, std::string> parse_service_options(const std::vector<std::string>& args);

// $XDG_DATA_HOME (else ~/.local/share)/com.tandrix.brimvale/cloud
std::filesystem::path default_data_dir();

}  // namespace brimvale::cloud
