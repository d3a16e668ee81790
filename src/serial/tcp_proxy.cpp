/*
 * Starts a Python relay as a child process and gives the caller a handle to read its announcement,
 * poll it and end it. A launch request goes through a queue to one launcher thread, which forks,
 * executes the interpreter and reports either a pid with a pipe or an errno. The caller then reads
 * one line from the ProxyChild and parses the port out of it. Ending the process is a separate
 * step from dropping the handle, so kill_and_wait() must be called for a child that is to stop.
 */
#include "serial/tcp_proxy.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/os_error.h"
#include "serial/tcp_stream.h"

namespace brimvale {
namespace {

// Listens on 127.0.0.1 (system-chosen port), announces it, relays each client
// to argv[1]:argv[2]. shutdown() before close() wakes the opposite copier,
// which may sit in recv() on the same socket.
constexpr std::string_view kProgram = R"PY(import os,signal,socket,sys,threading
host=sys.argv[1];port=int(sys.argv[2])
srv=socket.socket(socket.AF_INET,socket.SOCK_STREAM)
srv.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)
srv.bind(('127.0.0.1',0));srv.listen(8)
sys.stdout.write('PROXY_READY:%d\n'%srv.getsockname()[1]);sys.stdout.flush()
signal.signal(signal.SIGTERM,lambda s,f:os._exit(0))
def close(s):
    try:s.shutdown(socket.SHUT_RDWR)
    except Exception:pass
    try:s.close()
    except Exception:pass
def copy(src,dst):
    try:
        while True:
            data=src.recv(8192)
            if not data:break
            dst.sendall(data)
    except Exception:pass
    close(src);close(dst)
while True:
    try:client,_=srv.accept()
    except Exception:break
    target=None
    try:
        target=socket.socket(socket.AF_INET,socket.SOCK_STREAM)
        target.settimeout(5);target.connect((host,port));target.settimeout(None)
        threading.Thread(target=copy,args=(client,target),daemon=True).start()
        threading.Thread(target=copy,args=(target,client),daemon=True).start()
    except Exception as e:
        sys.stderr.write('[tcp-proxy] connect error: %s\n'%e);sys.stderr.flush()
        close(client)
        if target is not None:close(target)
)PY";

// Forks children on one thread that lives as long as the process: the
// parent-death signal fires when the *forking thread* ends, so forking on a
// short-lived worker thread would kill the proxy as soon as that worker
// returned.
class ChildLauncher {
 public:
  // On success the receiver owns stdout_fd and must reap pid; on failure both are -1 and nothing
  // is left to release.
  struct Spawned {
    pid_t pid = -1;
    int stdout_fd = -1;
    int error = 0;  // errno of the failed step
  };

  static ChildLauncher& instance() {
    static ChildLauncher* launcher = new ChildLauncher;  // never destroyed: its thread outlives main()
    return *launcher;
  }

  // The queue holds a pointer to this stack object. That works because the call does not return
  // until the launcher has set done, after its last use of the request.
  Spawned spawn(std::vector<std::string> argv) {
    Request request{std::move(argv), {}, false};
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.push_back(&request);
    wake_.notify_all();
    // Callers and the launcher share one condition variable, so a wake-up may be meant for someone
    // else; the predicate sorts that out, and notify_all is needed for the right one to hear it.
    wake_.wait(lock, [&] { return request.done; });
    return request.result;
  }

 private:
  struct Request {
    std::vector<std::string> argv;
    Spawned result;
    bool done;
  };

  ChildLauncher() { std::thread([this] { serve(); }).detach(); }

  // The mutex stays held during fork_exec, so launches run one at a time and later callers queue
  // up behind it.
  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      Request* request = queue_.front();
      queue_.pop_front();
      try {
        request->result = fork_exec(request->argv);
      } catch (const std::bad_alloc&) {  // nothing may escape this thread
        request->result = {-1, -1, ENOMEM};
      }
      request->done = true;
      wake_.notify_all();
    }
  }

  // Reports exec failures synchronously: the child writes errno into error_pipe, while a
  // successful exec closes that pipe through O_CLOEXEC and the parent reads end-of-file.
  static Spawned fork_exec(const std::vector<std::string>& args) {
    Spawned out;
    int out_pipe[2];
    int error_pipe[2];  // carries errno when exec fails; closed by a successful exec
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return {-1, -1, errno};
    if (pipe2(error_pipe, O_CLOEXEC) != 0) {
      out.error = errno;
      close(out_pipe[0]);
      close(out_pipe[1]);
      return out;
    }
    // Built before the fork because allocating memory in the child of a threaded process could
    // deadlock on a heap lock held by another thread.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid == 0) {
      // Child: only async-signal-safe calls from here to exec.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // Had the parent died between fork and prctl, the death signal would never arrive; comparing
      // with the pid taken before the fork closes that gap.
      if (getppid() != parent) _exit(127);  // the parent is already gone
      dup2(out_pipe[1], STDOUT_FILENO);     // dup2 clears close-on-exec on fd 1
      // The error pipe must survive until exec, so the descriptors are closed in two ranges around
      // it. With keep = 7, that is 3 to 6 and then 8 upwards; 0 to 2 stay open.
      const unsigned keep = static_cast<unsigned>(error_pipe[1]);
      // Sockets and files of the application stay out of the child.
      if (keep > 3) close_range(3, keep - 1, 0);
      close_range(keep + 1, ~0U, 0);
      execv(argv[0], argv.data());
      const int e = errno;
      [[maybe_unused]] auto n = write(error_pipe[1], &e, sizeof e);
      _exit(127);
    }
    // Saved first, because the close calls below may overwrite errno.
    const int fork_error = errno;
    // The parent must drop its own write ends. Otherwise the read below would never see
    // end-of-file after a successful exec, and read_line() would not notice the child ending.
    close(out_pipe[1]);
    close(error_pipe[1]);
    if (pid < 0) {
      close(out_pipe[0]);
      close(error_pipe[0]);
      return {-1, -1, fork_error};
    }
    int exec_error = 0;
    ssize_t n;
    do {
      n = read(error_pipe[0], &exec_error, sizeof exec_error);
    } while (n < 0 && errno == EINTR);
    close(error_pipe[0]);
    // A full int means exec failed, so the child is exiting and is reaped here to leave no zombie.
    // End-of-file gives n = 0 and falls through to success.
    if (n == static_cast<ssize_t>(sizeof exec_error)) {
      close(out_pipe[0]);
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      return {-1, -1, exec_error};
    }
    return {pid, out_pipe[0], 0};
  }

  // Guards queue_ as well as the result and done fields of the queued requests.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request*> queue_;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The source is left with -1 in both fields, so its destructor closes nothing and its
// kill_and_wait() does nothing.
ProxyChild::ProxyChild(ProxyChild&& other) noexcept : pid_(other.pid_), stdout_fd_(other.stdout_fd_) {
  other.pid_ = -1;
  other.stdout_fd_ = -1;
}

// Closes the pipe held so far but does not end or reap the child it belonged to; do that with
// kill_and_wait() before assigning over a live one.
ProxyChild& ProxyChild::operator=(ProxyChild&& other) noexcept {
  if (this != &other) {
    close_pipe();
    pid_ = other.pid_;
    stdout_fd_ = other.stdout_fd_;
    other.pid_ = -1;
    other.stdout_fd_ = -1;
  }
  return *this;
}

ProxyChild::~ProxyChild() { close_pipe(); }

void ProxyChild::close_pipe() {
  if (stdout_fd_ >= 0) close(stdout_fd_);
  stdout_fd_ = -1;
}

Result<std::string> ProxyChild::read_line(std::chrono::milliseconds timeout) {
  constexpr std::size_t kLimit = 8192;
  // One deadline covers the whole line, so output trickling in byte by byte cannot extend the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string line;
  char buffer[256];
  while (line.size() < kLimit) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return AppError::serial("no announcement within " + std::to_string(timeout.count()) + " ms");
    }
    pollfd p{stdout_fd_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return AppError::serial(os_error_text(errno));
    }
    // Goes back to the deadline check, which produces the time-out error.
    if (ready == 0) continue;
    // Chunks may run past the newline; nothing reads this pipe again.
    const ssize_t n = read(stdout_fd_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return AppError::serial(os_error_text(errno));
    }
    if (n == 0) return line;  // ended without a newline
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        line.append(buffer, static_cast<std::size_t>(i));
        return line;
      }
    }
    line.append(buffer, static_cast<std::size_t>(n));
  }
  // Reached when 8192 bytes or more came without a newline; the text so far is returned, which
  // bounds the memory used.
  return line;
}

void ProxyChild::kill_and_wait() {
  // The guard matters: kill() with -1 would signal every process the user may signal, and with 0
  // the whole process group.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

ProxyChild::Status ProxyChild::try_wait() {
  if (pid_ <= 0) return Status::Exited;
  const pid_t r = waitpid(pid_, nullptr, WNOHANG);
  if (r == 0) return Status::Running;
  if (r == pid_) {
    // Once reaped, the pid may be given to another process, so it is forgotten at once. On Unknown
    // it is kept, and kill_and_wait() can still try.
    pid_ = -1;
    return Status::Exited;
  }
  return Status::Unknown;
}

std::string_view tcp_proxy_program() { return kProgram; }

// execv does not search PATH, so interpreter must be a path. Host and port travel as separate
// arguments with no shell in between.
Result<ProxyChild> launch_proxy_child(const std::string& interpreter, std::string_view host, std::uint16_t port) {
  auto spawned = ChildLauncher::instance().spawn(
      {interpreter, "-c", std::string(kProgram), std::string(host), std::to_string(port)});
  if (spawned.pid < 0) return AppError::serial(os_error_text(spawned.error));
  return ProxyChild(spawned.pid, spawned.stdout_fd);
}

std::optional<std::uint16_t> parse_proxy_announcement(std::string_view line) {
  constexpr std::string_view kPrefix = "PROXY_READY:";
  if (line.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view digits = line.substr(kPrefix.size());
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checking after each digit keeps value far from overflow, however long the input: "65536" is
    // refused at its last digit, while "00080" still gives 80.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

bool is_no_route_error(std::string_view text) {
  return text.find("No route to host") != std::string_view::npos || text.find("os error 65") != std::string_view::npos;
}

}  // namespace brimvale
