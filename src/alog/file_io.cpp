/*
 * Reads, writes and measures whole files through POSIX calls, turning a failing errno into an
 * import error. Descriptors sit in FileDescriptor, so early returns still close them; the two
 * writers close explicitly on success because a close can report a late write failure. The atomic
 * writer works on a temporary file until its data is flushed, then renames it.
 */
#include "alog/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/os_error.h"

namespace brimvale {

namespace {

AppError os_error(int error_number) { return AppError::import(os_error_text(error_number)); }

// Writes all of `content`, retrying short writes and interruptions.
bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may accept only part of the data, so the view shrinks by what was taken: 10 bytes
    // with 4 written leaves the last 6 for the next round.
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, so that a failing close is seen; returns errno or 0.
  int close() {
    const int rc = ::close(fd_);
    // Cleared even when the close failed, so the destructor can't close the same number again
    // after another thread has been given it.
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace

Result<std::string> read_whole_file(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  struct stat st {};
  std::string content;
  // The size is only a reservation hint. The loop below reads until end of file, so a file that
  // grows or reports size 0 is still read in full.
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    content.append(chunk, static_cast<std::size_t>(n));
  }
  return content;
}

Result<void> replace_file_atomically(const std::string& path, std::string_view content) {
  // A name no other writer uses: the process id and a per-process counter.
  static std::atomic<unsigned> counter{0};
  const std::string temporary =
      path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) return os_error(errno);
  int error = 0;
  // errno is saved at once because the close below may overwrite it. The flush precedes the rename
  // so that the final name doesn't point at data still unwritten.
  if (!write_all(fd.get(), content) || ::fsync(fd.get()) != 0) error = errno;
  const int close_error = fd.close();
  if (error == 0) error = close_error;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return os_error(error);
  }
  return {};
}

Result<void> write_whole_file(const std::string& path, std::string_view content) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return os_error(errno);
  if (!write_all(fd.get(), content)) return os_error(errno);
  if (const int error = fd.close(); error != 0) return os_error(error);
  return {};
}

Result<std::uint64_t> file_size(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return os_error(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace brimvale
