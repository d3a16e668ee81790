#include "app/run.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ai/inference_engine.h"
#include "app/command_line.h"
#include "app/command_table.h"
#include "app/startup.h"
#include "assets/embedded_assets.h"
#include "core/text_format.h"
#include "db/connection.h"
#include "db/database_state.h"
#include "runtime/sized_stack_thread.h"
#include "serial/replay_state.h"
#include "serial/serial_manager.h"
#include "shell/app_context.h"
#include "shell/loopback/loopback_transport.h"
#include "shell/managed_objects.h"
#include "shell/platform_dirs.h"
#include "shell/shell_core.h"
#include "shell/transport.h"
#ifdef BRIMVALE_HAVE_GTK
#include "shell/gtk/gtk_transport.h"
#endif

namespace brimvale {
namespace {

constexpr int kAbortStatus = 101;
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// A start-up abort: one line on standard error, then the process ends
// without running anything else (other threads may be running).
[[noreturn]] void abort_start_up(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(kAbortStatus);
}

bool display_available() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return true;
  }
  return false;
}

std::unique_ptr<Transport> choose_transport(const CommandLine& options) {
#ifdef BRIMVALE_HAVE_GTK
  if (!options.browser && display_available()) return make_gtk_transport();
#endif
  LoopbackOptions loopback;
  loopback.port = options.port;
  return make_loopback_transport(loopback);
}

// Imports and large queries build replies of megabytes on pool threads. With
// glibc's defaults each such buffer is mapped fresh and the threads' heaps
// are handed back after every call, so the next call faults every page in
// again: that tripled the CPU of an import as the page sees it. Keep
// buffers up to 16 MiB on the heap and up to 64 MiB of free heap per arena.
void keep_reply_buffers_mapped() {
  mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

}  // namespace

AppDataDir resolve_app_data_dir(const std::string& identifier) {
  auto base = user_data_dir();
  if (!base) return {std::nullopt, "no absolute XDG_DATA_HOME or home folder"};
  return {*base / identifier, {}};
}

std::optional<std::string> configure_shell(ShellCore& core) {
  auto manager = std::make_shared<SerialManager>();
  auto engine = std::make_shared<InferenceEngine>();
  ManagedObjects& managed = core.managed();
  if (!managed.manage(manager)) return already_managed_message<SerialManager>();
  if (!managed.manage(std::make_shared<ReplayState>())) return already_managed_message<ReplayState>();
  if (!managed.manage(engine)) return already_managed_message<InferenceEngine>();
  core.set_invoke_handler(&invoke_handler, &command_never_blocks);
  return std::nullopt;
}

std::optional<std::string> run_setup_hook(ShellCore& core) {
  AppDataDir dir = resolve_app_data_dir(core.context().config.identifier);
  if (!dir.path) return "Failed to resolve app data directory: " + debug_quote(dir.error);
  Result<std::shared_ptr<DatabaseState>> db = open_database(*dir.path);
  if (!db.ok()) return "Failed to initialize SQLite database: " + db.error().debug();
  // Registering from the running application keeps an earlier value; the
  // answer does not matter here.
  (void)core.managed().manage(std::move(db).value());
  return std::nullopt;
}

int run(int argc, char** argv) {
  keep_reply_buffers_mapped();
  const CommandLine options = parse_command_line(argc, argv);
  if (options.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (!options.error.empty()) {
    std::fprintf(stderr, "brimvale: %s\n%s", options.error.c_str(), usage_text().c_str());
    return 2;
  }

  // The context is built on a thread of its own with a large stack; the main
  // thread only waits for it.
  std::optional<ApplicationContext> context;
  const SizedStackRun built = run_on_sized_stack(kContextStackBytes, "app-context", [&context] {
    context.emplace(build_app_context(embedded_asset_table()));
  });
  if (built.outcome == SizedStackRun::Outcome::NotCreated)
    abort_start_up("unable to create thread with 8MiB stack: " + built.detail);
  if (built.outcome == SizedStackRun::Outcome::Faulted)
    abort_start_up("the generated application context failed during creation: " + built.detail);

  // The shell lives for the whole process; threads started by commands may
  // still use it when the process ends, so it is never destroyed.
  auto* core = new ShellCore(std::move(*context));
  if (auto abort_message = configure_shell(*core)) abort_start_up(*abort_message);

  std::unique_ptr<Transport> transport = choose_transport(options);
  Transport* t = transport.get();
  std::atomic<bool> restart{false};
  core->set_quit_handler([t](int code) { t->quit(code); });
  core->set_restart_handler([t, &restart] {
    restart = true;
    t->quit(0);
  });

  int status = 0;
  try {
    status = transport->run(*core, [core] {
      if (auto abort_message = run_setup_hook(*core)) abort_start_up(*abort_message);
    });
  } catch (const ShellStartError& e) {
    abort_start_up("running the application failed: ShellStartError(" + debug_quote(e.what()) + ")");
  }

  std::fflush(stdout);
  std::fflush(stderr);
  if (restart) {
    // The exec ends the forwarding proxy (its parent-death signal follows the
    // launcher thread, which the exec destroys) but hands it to the new image
    // as a child that nothing there reaps: end and reap it first.
    if (auto manager = core->managed().get<SerialManager>()) manager->stop_tcp_proxy();
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "brimvale: restart failed\n");
  }
  // Reader, scan and replay threads end with the process; nothing is joined.
  std::_Exit(status);
}

}  // namespace brimvale
