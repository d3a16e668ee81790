/*
 * Turns the command line into a ServiceOptions or an error text, stopping at the first bad
 * argument. Values are checked as they are read; rules that span options, and defaults that depend
 * on other options, wait until the loop is done.
 */
#include "server/service_options.h"

#include <charconv>
#include <cstdlib>

namespace brimvale::cloud {

std::filesystem::path default_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  // An XDG_DATA_HOME that is set but empty counts as unset; without HOME either, the path is
  // relative to the working directory.
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home ? home : ".") / ".local" / "share";
  }
  return base / "com.tandrix.brimvale" / "cloud";
}

namespace {
// A whole number in [1, max], or nothing.
std::optional<unsigned> positive_number(const std::string& text, unsigned max) {
  unsigned number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars stops at the first character that is not a digit, so "80x" parses as 80 but leaves
  // end short of the text and is refused.
  if (ec != std::errc() || end != text.data() + text.size() || number == 0 || number > max) return std::nullopt;
  return number;
}
}  // namespace

std::variant<ServiceOptions, std::string> parse_service_options(const std::vector<std::string>& args) {
  ServiceOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string* {
      if (i + 1 >= args.size()) return nullptr;
      // Moves i onto the value, so the loop's own ++i then steps past it.
      return &args[++i];
    };
    const std::string* v = nullptr;
    if (arg == "load-presets") {
      if (!(v = value())) return std::string("load-presets needs a file");
      options.presets_file = *v;
      continue;
    }
    if (!arg.starts_with("--")) return "unexpected argument: " + arg;
    if (!(v = value())) return arg + " needs a value";
    if (arg == "--data") {
      options.data_dir = *v;
    } else if (arg == "--database") {
      if (!v->starts_with("postgresql://") && !v->starts_with("postgres://")) {
        return std::string("--database takes a postgresql:// address");
      }
      options.database_url = *v;
    } else if (arg == "--port") {
      // Parsed here and not by positive_number because 0 is accepted for this port.
      unsigned port = 0;
      auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), port);
      if (ec != std::errc() || end != v->data() + v->size() || port > 65535) return "bad port: " + *v;
      options.port = static_cast<std::uint16_t>(port);
    } else if (arg == "--publishable-key") {
      if (v->empty()) return std::string("--publishable-key must not be empty");
      options.publishable_key = *v;
    } else if (arg == "--allow-origin") {
      options.allow_origins.push_back(*v);
    } else if (arg == "--jwt-secret-file") {
      options.jwt_secret_file = *v;
    } else if (arg == "--outbox") {
      options.outbox_dir = *v;
    } else if (arg == "--public-url") {
      options.public_url = *v;
      while (options.public_url.ends_with('/')) options.public_url.pop_back();
    } else if (arg == "--smtp-relay") {
      // The last colon splits host from port: "relay.local:2525" gives port 2525. Without a colon
      // the port stays 25, and substr(0, npos) below takes the whole text as the host.
      std::size_t colon = v->rfind(':');
      unsigned port = 25;
      if (colon != std::string::npos) {
        auto [end, ec] = std::from_chars(v->data() + colon + 1, v->data() + v->size(), port);
        if (ec != std::errc() || end != v->data() + v->size() || port == 0 || port > 65535) return "bad relay: " + *v;
      }
      options.smtp_host = v->substr(0, colon);
      options.smtp_port = static_cast<std::uint16_t>(port);
      if (options.smtp_host.empty()) return "bad relay: " + *v;
    } else if (arg == "--client-address-header") {
      if (v->empty() || v->find_first_of(":\r\n ") != std::string::npos) return "bad header name: " + *v;
      options.client_address_header = *v;
    } else if (arg == "--mail-from") {
      if (v->find_first_of("<>\r\n ") != std::string::npos || v->find('@') == std::string::npos) {
        return "bad sender address: " + *v;
      }
      options.mail_from = *v;
    } else if (arg == "--answer-memory-mib") {
      auto mib = positive_number(*v, 1u << 20);
      if (!mib) return "bad answer memory: " + *v;
      // Widened to size_t before the shift, since 4096 MiB is already 2^32 bytes and would wrap to
      // 0 in a 32-bit unsigned.
      options.answer_memory_bytes = std::size_t{*mib} << 20;
    } else if (arg == "--request-timeout-seconds") {
      auto seconds = positive_number(*v, 24 * 3600);
      if (!seconds) return "bad request timeout: " + *v;
      options.request_timeout = std::chrono::seconds(*seconds);
    } else {
      return "unknown option: " + arg;
    }
  }
  if (!options.data_dir.empty() && !options.database_url.empty()) {
    return std::string("give either --data or --database, not both");
  }
  // Must come before the outbox default, which is built from data_dir. With --database, data_dir
  // stays empty and the outbox falls back to the default data folder.
  if (options.database_url.empty() && options.data_dir.empty()) options.data_dir = default_data_dir();
  if (options.outbox_dir.empty()) {
    options.outbox_dir = options.data_dir.empty() ? default_data_dir() / "outbox" : options.data_dir / "outbox";
  }
  return options;
}

}  // namespace brimvale::cloud
