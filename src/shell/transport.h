#pragma once
// Transport: what carries the page's calls to the shell core and its events
// back. Three implementations: loopback HTTP/WebSocket, the native window,
// and the in-process one the tests use.

#include <functional>
#include <stdexcept>

namespace brimvale {

class ShellCore;

// Thrown by Transport::run when the shell itself cannot start (no display
// for the window, the port taken); what() says why.
class ShellStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Owns the calling (main) thread until quit(). Calls setup_hook() once,
  // before the first call is handed to the core; returns the exit status.
  // Throws ShellStartError when it cannot start serving.
  virtual int run(ShellCore& core, std::function<void()> setup_hook) = 0;

  // Ends run() with exit_code. Callable from any thread, also before run()
  // has started serving.
  virtual void quit(int exit_code) = 0;
};

}  // namespace brimvale
