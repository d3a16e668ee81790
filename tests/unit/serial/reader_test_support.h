#pragma once
// Test doubles for the live readers: an event sink that records what a reader
// emits, and a virtual clock whose sleeps only move time forward.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_handle.h"
#include "serial/live_reader.h"

namespace brimvale::testing_support {

class RecordingSink final : public EventSink {
 public:
  struct Event {
    std::string name;
    std::string payload;
    nlohmann::json json() const { return nlohmann::json::parse(payload); }
  };

  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard<std::mutex> hold(mutex_);
    events_.push_back({std::string(event), std::move(payload_json)});
  }

  std::vector<Event> events() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

class FakeClock final : public LiveClock {
 public:
  TimePoint now() override { return now_; }
  void sleep_until(TimePoint when) override {
    if (when > now_) now_ = when;
    ++sleeps_;
    if (on_sleep) on_sleep();
  }
  void advance(std::chrono::milliseconds d) { now_ += d; }
  int sleeps() const { return sleeps_; }
  std::function<void()> on_sleep;

 private:
  TimePoint now_{};
  int sleeps_ = 0;
};

}  // namespace brimvale::testing_support
