#include "shell/event_hub.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <thread>
#include <vector>

namespace brimvale {
namespace {

TEST(EventHub, EnvelopeForm) {
  EventHub hub;
  std::vector<std::string> got;
  hub.emit("dropped", "1");  // no listener yet: dropped, and no id spent
  hub.set_listener([&](std::string e) { got.push_back(std::move(e)); });
  hub.emit("roasting:status", R"({"message":"a \"quote\"","status":"error"})");
  hub.emit("x", "");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], R"({"event":"roasting:status","id":1,"payload":{"message":"a \"quote\"","status":"error"}})");
  EXPECT_EQ(got[1], R"({"event":"x","id":2,"payload":null})");
}

TEST(EventHub, EachThreadsEventsArriveInEmissionOrder) {
  EventHub hub;
  std::mutex m;
  std::vector<nlohmann::json> got;
  hub.set_listener([&](std::string e) {
    std::lock_guard lock(m);
    got.push_back(nlohmann::json::parse(e));
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&hub, t] {
      for (int i = 0; i < 500; ++i) hub.emit("e" + std::to_string(t), std::to_string(i));
    });
  for (auto& t : threads) t.join();
  ASSERT_EQ(got.size(), 2000u);
  int next[4] = {0, 0, 0, 0};
  for (const auto& e : got) {
    const int t = e["event"].get<std::string>()[1] - '0';
    EXPECT_EQ(e["payload"].get<int>(), next[t]++);
  }
}

TEST(EventHub, AThrowingListenerDoesNotReachTheEmitter) {
  EventHub hub;
  hub.set_listener([](std::string) { throw std::runtime_error("socket gone"); });
  EXPECT_NO_THROW(hub.emit("x", "1"));
}

}  // namespace
}  // namespace brimvale
