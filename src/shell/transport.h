#pragma once
// Transport: what carries the page's calls to the shell core and its events
// back. Three implementations: loopback HTTP/WebSocket, the native window,
// and the in-process one the tests use.

#include <functional>

namespace brimvale {

class ShellCore;

class Transport {
 public:
  virtual ~Transport() = default;

  // Owns the calling (main) thread until quit(). Calls setup_hook() once,
  // before the first call is handed to the core; returns the exit status.
  virtual int run(ShellCore& core, std::function<void()> setup_hook) = 0;

  // Ends run() with exit_code. Callable from any thread, also before run()
  // has started serving.
  virtual void quit(int exit_code) = 0;
};

}  // namespace brimvale
