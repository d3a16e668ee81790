#pragma once
// InprocTransport: the transport of tests. run() calls the set-up hook and
// then blocks until quit(); the test talks to the ShellCore directly.

#include <condition_variable>
#include <mutex>
#include <optional>

#include "shell/transport.h"

namespace brimvale {

class InprocTransport final : public Transport {
 public:
  int run(ShellCore& core, std::function<void()> setup_hook) override;
  void quit(int exit_code) override;

  // Blocks until run() has returned from the set-up hook.
  void wait_until_serving();
  // The code passed to quit(), if any.
  std::optional<int> exit_code() const;

 private:
  mutable std::mutex mutex_;  // guards serving_ and exit_code_
  std::condition_variable changed_;
  bool serving_ = false;
  std::optional<int> exit_code_;
};

}  // namespace brimvale
