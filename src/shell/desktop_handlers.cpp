#include "shell/desktop_handlers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace brimvale {
namespace {

// Starts program (looked up on PATH) with args, its output discarded; the
// child's id, or -1 with the failure text.
pid_t start(const char* program, std::vector<std::string> args, std::string* failure) {
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *failure = std::string("cannot start ") + program + ": " + std::strerror(rc);
    return -1;
  }
  return pid;
}

void reap_later(pid_t pid) {
  try {
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // reap it whenever it ends
  } catch (...) {
    // Without a reaper the child stays a zombie until we exit; it still runs.
  }
}

}  // namespace

std::string open_with_default_handler(const std::string& url) {
  std::string failure;
  const pid_t pid = start("xdg-open", {url}, &failure);
  if (pid < 0) return failure;
  reap_later(pid);
  return {};
}

std::string file_uri(const std::filesystem::path& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) != 0 || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

std::string reveal_in_file_manager(const std::filesystem::path& path) {
  if (!path.is_absolute()) return "not an absolute path: " + path.string();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return "no such file: " + path.string();

  // The file manager selects the item; a short wait tells whether one answered.
  std::string failure;
  const pid_t pid = start("dbus-send",
                          {"--session", "--print-reply", "--reply-timeout=3000",
                           "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1.ShowItems", "array:string:" + file_uri(path), "string:"},
                          &failure);
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  }
  // No file manager on the bus: open the folder that holds the file.
  const std::filesystem::path folder = std::filesystem::is_directory(path, ec) ? path : path.parent_path();
  return open_with_default_handler(folder.string());
}

}  // namespace brimvale
