/*
 * Runs a job on a pthread with a chosen stack size and reports whether it finished, threw or could
 * not be started. The caller blocks in the join, so ThreadArgs can live on its stack while the new
 * thread uses the job and writes the result.
 */
#include "runtime/sized_stack_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>

#include "core/text_format.h"

namespace brimvale {
namespace {

struct ThreadArgs {
  std::function<void()> job;
  const char* name;
  SizedStackRun result;
};

void* thread_entry(void* raw) {
  auto* args = static_cast<ThreadArgs*>(raw);
  pthread_setname_np(pthread_self(), args->name);
  // An exception leaving the thread's entry function would end the process.
  try {
    args->job();
  } catch (const std::exception& e) {
    args->result = {SizedStackRun::Outcome::Faulted, e.what()};
  } catch (...) {
    args->result = {SizedStackRun::Outcome::Faulted, "(unknown cause)"};
  }
  return nullptr;
}

std::string os_error_debug(int code) {
  return "Os { code: " + std::to_string(code) + ", message: " + debug_quote(std::strerror(code)) + " }";
}

}  // namespace

SizedStackRun run_on_sized_stack(std::size_t stack_bytes, const char* thread_name, std::function<void()> job) {
  ThreadArgs args{std::move(job), thread_name, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  // pthread calls return their error code, so a refused stack size skips creation and is reported
  // below.
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_entry, &args);
  pthread_attr_destroy(&attr);
  if (rc != 0) return {SizedStackRun::Outcome::NotCreated, os_error_debug(rc)};
  pthread_join(thread, nullptr);
  return std::move(args.result);
}

}  // namespace brimvale
