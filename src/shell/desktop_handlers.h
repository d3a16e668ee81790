#pragma once
// The desktop's own programs the opener hands work to: the default handler
// of a URL (xdg-open) and the file manager (its D-Bus ShowItems call through
// dbus-send, else the folder opened with xdg-open). Both are found on PATH
// and get their input as one argument each, never through a shell.

#include <filesystem>
#include <string>

namespace brimvale {

// Starts the default handler for url without waiting for it; "" on
// success, else the failure text.
std::string open_with_default_handler(const std::string& url);

// Shows the file in the file manager, selected where the file manager can;
// "" on success, else the failure text. path must be absolute and exist.
std::string reveal_in_file_manager(const std::filesystem::path& path);

// file:///a%20b/c for /a b/c: everything but unreserved characters and "/"
// percent-encoded.
std::string file_uri(const std::filesystem::path& path);

}  // namespace brimvale
