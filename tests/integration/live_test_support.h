/*
 * Builds the JSON arguments for connect commands and lets a test wait on the running app or look
 * inside it. Tests pass the connect arguments to the app, follow the streamed points by taking
 * events from it, and reach the SerialManager behind the same app for state that no event shows.
 * The waits poll against a steady-clock deadline and report failure by their return value, so the
 * caller has to assert it.
 */
#pragma once
// Helpers shared by the live-connection integration tests.

#include <dirent.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "serial/serial_manager.h"
#include "shell/managed_objects.h"
#include "shell/shell_core.h"
#include "support/inproc_app.h"

namespace brimvale::live_test {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::InprocApp;
using testing_support::ReceivedEvent;

inline json connect_args(const std::string& protocol, std::uint16_t port, std::optional<json> register_map,
                         std::uint64_t poll_interval_ms) {
  json request = {{"portName", ""}, {"baudRate", 0}, {"protocol", protocol}, {"ipAddress", "127.0.0.1"},
                  {"port", port}, {"pollIntervalMs", poll_interval_ms}};
  // The map travels as a JSON string inside the request; without a map the key is absent.
  if (register_map) request["registerMap"] = register_map->dump();
  return {{"request", request}};
}

inline json sensor(int address, const std::string& type, double scale, json extra = json::object()) {
  json s = {{"enabled", true}, {"address", address}, {"dataType", type}, {"scale", scale}};
  // Keys in extra replace the defaults, so {"enabled", false} turns the sensor off.
  s.update(extra);
  return s;
}

inline std::shared_ptr<SerialManager> manager_of(InprocApp& app) {
  return app.core().managed().get<SerialManager>();
}

// Open file descriptors of this process.
inline int open_fd_count() {
  // The count includes ".", ".." and the descriptor opendir itself holds, so only differences
  // between two calls mean anything.
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

inline bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

// The next data point whose `key` equals value, skipping others.
inline std::optional<json> wait_for_point(InprocApp& app, const std::string& key, double value,
                                          std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    // Short waits let the deadline be checked again, at the price of overrunning it by up to 500
    // ms. Points that do not match are consumed.
    auto e = app.wait_for_event("roasting:data", 500ms);
    if (e && e->payload[key].is_number() && std::abs(e->payload[key].get<double>() - value) < 1e-9) return e->payload;
  }
  return std::nullopt;
}

// Reader state of the recorded connection: nullopt without a record.
inline std::optional<bool> reader_finished(InprocApp& app) {
  auto record = manager_of(app)->connection().lock();
  if (!*record || !(*record)->reader) return std::nullopt;
  return (*record)->reader->finished();
}

}  // namespace brimvale::live_test
