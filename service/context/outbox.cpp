/*
 * Writes each mail as its own .eml file, making the outbox folder when needed and limiting it to
 * its owner beforehand.
 */
#include "context/outbox.h"

#include <fstream>

#include "common/random_text.h"
#include "common/time_text.h"

namespace brimvale::cloud {

bool Outbox::send(const std::string& to, const std::string& subject, const std::string& body) const {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  // The random part keeps two mails written in the same second in separate files.
  auto file = folder_ / (std::to_string(now_unix_seconds()) + "-" + random_hex(6) + ".eml");
  std::ofstream out(file, std::ios::binary);
  out << "To: " << to << "\r\nSubject: " << subject << "\r\nDate: " << now_iso()
      << "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
      << body << "\r\n";
  return static_cast<bool>(out);
}

}  // namespace brimvale::cloud
