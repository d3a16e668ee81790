// brimvale-cloud: the hosted service of accounts, per-user tables, read-only
// tables and realtime hand-over channels that the interface talks to.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <sodium.h>

#include "auth/credential_upkeep.h"
#include "auth/jwt_secret.h"
#include "context/service_context.h"
#include "presets/preset_loader.h"
#include "router.h"
#include "server/http_server.h"
#include "server/service_options.h"
#include "storage/postgres_storage.h"
#include "storage/sqlite_storage.h"

using namespace brimvale::cloud;

namespace {

// A database URL decides for Postgres, and the data folder is then not touched here. Otherwise the
// SQLite file lives in that folder.
std::unique_ptr<Storage> open_storage(const ServiceOptions& options) {
  if (!options.database_url.empty()) return open_postgres_storage(options.database_url);
  // A folder the service makes holds only its own files: private. A folder
  // the operator named that already exists keeps the mode it was given.
  if (options.data_dir.has_parent_path()) std::filesystem::create_directories(options.data_dir.parent_path());
  // The mode is given as the folder is made, so there is no moment at which a new one is open to
  // others. EEXIST is the case of a folder that is already there.
  if (::mkdir(options.data_dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot create the data folder " + options.data_dir.string());
  }
  return open_sqlite_storage(options.data_dir / "cloud.db");
}

// A named secret file comes before the other places. It is created on demand only with SQLite;
// next to a database URL it is just read, since instances that sign with different secrets would
// reject each other's tokens. Without a named file the secret lives beside the data: in the
// database or in the data folder.
std::string jwt_secret(const ServiceOptions& options, Storage& storage) {
  if (!options.jwt_secret_file.empty()) {
    return options.database_url.empty() ? load_or_create_secret_file(options.jwt_secret_file)
                                        : read_secret_file(options.jwt_secret_file);
  }
  if (!options.database_url.empty()) return load_or_create_secret_in_database(storage);
  return load_or_create_secret_file(options.data_dir / "jwt-secret");
}

// Runs the service until a signal stops it, then returns 0; returns 1 when it cannot listen. The
// router and the callbacks below keep references to the context, which must outlive the run.
int serve(ServiceContext& context) {
  boost::asio::io_context io;
  Router router(context);
  HttpServer server(io, router, context.options.request_timeout);
  if (std::string error = server.listen(context.options.port); !error.empty()) {
    std::fprintf(stderr, "brimvale-cloud: %s\n", error.c_str());
    return 1;
  }
  std::string address = "http://127.0.0.1:" + std::to_string(server.port());
  context.public_url = context.options.public_url.empty() ? address : context.options.public_url;
  // Ties the hub to the storage in both directions: messages the storage reports go into the hub,
  // and messages the hub publishes go out through the storage. Both are set before the server
  // starts.
  context.storage.on_published([&context](const std::string& message) { context.hub.receive_remote(message); });
  context.hub.set_publisher([&context](const std::vector<std::string>& messages) { context.storage.publish(messages); });

  // Spent credentials go at start and every hour after.
  boost::asio::steady_timer upkeep(io);
  // A std::function, because the lambda has to call itself by name from the timer's handler. A
  // failed purge is only logged and the timer is set all the same, so one failure does not end the
  // hourly runs. A cancelled wait arrives with an error code and ends the chain.
  std::function<void()> keep_up = [&] {
    try {
      purge_spent_credentials(context.storage);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[cloud] purging spent credentials failed: %s\n", e.what());
    }
    upkeep.expires_after(std::chrono::hours(1));
    upkeep.async_wait([&](const boost::system::error_code& ec) {
      if (!ec) keep_up();
    });
  };
  // The first purge runs right here, before the pool's threads exist and before the server starts.
  keep_up();

  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&io, &upkeep](const boost::system::error_code&, int) {
    upkeep.cancel();
    io.stop();
  });
  server.start();
  std::printf("Brimvale cloud is running at %s/ with publishable key %s\n", address.c_str(),
              context.options.publishable_key.c_str());
  std::fflush(stdout);

  // Password hashing and database calls block their thread: several threads
  // keep one slow request from holding up the others.
  unsigned threads = std::max(4u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  // An exception from a handler leaves io.run(), so the loop enters it again and the thread stays
  // in the pool. A normal return, as after io.stop(), ends the thread's work.
  auto run = [&io] {
    for (;;) {
      try {
        io.run();
        return;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "[cloud] handler failed: %s\n", e.what());
      }
    }
  };
  // Counts from 1 because the calling thread is the last member of the pool: with 8 threads, 7 are
  // started here and the eighth is the run() below.
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back(run);
  run();
  for (auto& t : pool) t.join();
  return 0;
}

}  // namespace

// Exit codes: 2 for options that cannot be parsed, 1 for a failure at start, 0 after a preset load
// or an orderly stop.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = parse_service_options(args);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr,
                 "brimvale-cloud: %s\nusage: brimvale-cloud [--data DIR | --database postgresql://...] [--port N] "
                 "[--publishable-key KEY] [--allow-origin ORIGIN]... [--jwt-secret-file FILE] [--outbox DIR] "
                 "[--public-url URL] [--smtp-relay HOST:PORT] [--mail-from ADDRESS] [--client-address-header NAME] "
                 "[--answer-memory-mib N] [--request-timeout-seconds N] [load-presets FILE]\n",
                 error->c_str());
    return 2;
  }
  ServiceOptions options = std::get<ServiceOptions>(std::move(parsed));
  // libsodium must be initialised before its other functions are used, so this precedes the
  // storage and the secret. It returns 1 when already initialised; only a negative value is a
  // failure.
  if (sodium_init() < 0) {
    std::fprintf(stderr, "brimvale-cloud: libsodium failed to start\n");
    return 1;
  }
  try {
    std::unique_ptr<Storage> storage = open_storage(options);
    // A one-off run: it loads the rows and ends without making a secret or opening a port.
    if (options.presets_file) {
      std::size_t rows = load_presets(*storage, *options.presets_file);
      std::printf("Loaded %zu rows from %s\n", rows, options.presets_file->c_str());
      return 0;
    }
    // The context holds a reference to the storage, which is declared first and so is destroyed
    // after it.
    ServiceContext context(options, *storage, jwt_secret(options, *storage));
    return serve(context);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brimvale-cloud: %s\n", e.what());
    return 1;
  }
}
