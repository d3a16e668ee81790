#include "auth/jwt_secret.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/random_text.h"

namespace brimvale::cloud {

namespace {
constexpr std::size_t min_secret_length = 32;

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}
}  // namespace

std::string read_secret_file(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) throw std::runtime_error("cannot read the JWT secret file " + file.string());
  // Anyone who can read the secret can sign tokens for every account.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    throw std::runtime_error("the JWT secret file " + file.string() +
                             " is open to other users; make it readable by its owner only (chmod 600)");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the JWT secret file " + file.string());
  std::stringstream text;
  text << in.rdbuf();
  std::string secret = trimmed(text.str());
  if (secret.size() < min_secret_length) {
    throw std::runtime_error("the JWT secret in " + file.string() + " is shorter than 32 characters");
  }
  return secret;
}

std::string load_or_create_secret_file(const std::filesystem::path& file) {
  std::string secret = random_hex(32);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    bool written = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
    ::close(fd);
    if (!written) throw std::runtime_error("cannot write the JWT secret file " + file.string());
    return secret;
  }
  if (errno != EEXIST) throw std::runtime_error("cannot create the JWT secret file " + file.string());
  return read_secret_file(file);
}

std::string load_or_create_secret_in_database(Storage& storage) {
  std::string secret;
  storage.transact(Actor{}, [&](Transaction& tx) {
    tx.run({"INSERT INTO service_settings (name, value) VALUES ('jwt_secret', ?) ON CONFLICT (name) DO NOTHING",
            {random_hex(32)}});
    SqlRows rows = tx.run({"SELECT value FROM service_settings WHERE name = 'jwt_secret'", {}});
    if (!rows.rows.empty()) {
      if (const auto* value = std::get_if<std::string>(&rows.rows[0][0])) secret = *value;
    }
  });
  if (secret.size() < min_secret_length) throw std::runtime_error("the database holds no usable JWT secret");
  return secret;
}

}  // namespace brimvale::cloud
