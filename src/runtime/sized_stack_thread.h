#pragma once
// Runs one job on a new thread with a chosen stack size and waits for it.
// Start-up builds the application context this way (8 MiB, more than the
// default reserve some platforms give the main thread).

#include <cstddef>
#include <functional>
#include <string>

namespace brimvale {

struct SizedStackRun {
  enum class Outcome { Finished, Faulted, NotCreated };
  Outcome outcome = Outcome::Finished;
  // Faulted: the exception's what() or "(unknown cause)".
  // NotCreated: the system's error, e.g. Os { code: 11, message: "..." }.
  std::string detail;
};

// thread_name is at most 15 characters (the system's limit).
SizedStackRun run_on_sized_stack(std::size_t stack_bytes, const char* thread_name, std::function<void()> job);

}  // namespace brimvale
