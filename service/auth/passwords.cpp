/*
 * Turns a password into a self-describing hash string and later checks a password against such a
 * string.
 */
#include "auth/passwords.h"

#include <stdexcept>

#include <sodium.h>

namespace brimvale::cloud {

std::string hash_password(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  return out;
}

bool password_matches(std::string_view stored_hash, std::string_view password) {
  // The verify call reads a NUL-terminated string, which a string_view does not promise.
  std::string hash(stored_hash);
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace brimvale::cloud
