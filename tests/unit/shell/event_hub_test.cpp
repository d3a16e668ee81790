/*
 * Checks how EventHub wraps events in JSON envelopes and passes them to its listener. Each
 * envelope gets the next id, whether it comes from a single emit or from a burst, and a burst goes
 * either to a burst listener in one call or to the single listener one envelope at a time. The
 * tests also cover order across threads and listeners that throw.
 */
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
  // The payload is JSON text already and goes into the envelope as it is, without further quoting.
  // An empty payload, as in the next call, becomes null.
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
    // Emitting threads may reach the listener at the same time, so the vector needs the lock.
    // After the joins below it is read without one.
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
    // The event name is "e" and the thread's digit, so its second character gives the thread.
    // next[t] holds the payload due from that thread; events of different threads may interleave
    // freely.
    const int t = e["event"].get<std::string>()[1] - '0';
    EXPECT_EQ(e["payload"].get<int>(), next[t]++);
  }
}

std::vector<PendingEvent> burst_of(std::vector<std::pair<std::string, std::string>> events) {
  std::vector<PendingEvent> out;
  for (auto& [name, payload] : events) out.push_back({name, payload});
  return out;
}

// A burst takes consecutive ids after what went before and keeps its order,
// whether the transport takes it whole or one envelope at a time.
TEST(EventHub, ABurstTakesConsecutiveIdsInOrder) {
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "burst listener" : "one at a time");
    EventHub hub;
    std::vector<std::string> got;
    std::vector<std::size_t> calls;  // envelopes per call
    // Stays empty in the second round, so the hub has to deliver the burst through the single
    // listener.
    EventHub::BurstListener burst;
    if (whole)
      burst = [&](std::vector<std::string>& envelopes) {
        calls.push_back(envelopes.size());
        // The vector is passed by non-const reference, which lets the listener move the strings
        // out.
        for (std::string& e : envelopes) got.push_back(std::move(e));
      };
    hub.set_listener(
        [&](std::string e) {
          calls.push_back(1);
          got.push_back(std::move(e));
        },
        burst);
    hub.emit("before", "0");
    // With "before" at id 1, these three take ids 2, 3 and 4. The empty burst takes none, so
    // "after" gets 5.
    auto events = burst_of({{"roasting:data", R"({"t":1})"}, {"replay:progress", ""}, {"roasting:data", R"({"t":2})"}});
    hub.emit_burst(events);
    hub.emit_burst({});  // nothing, and no id spent
    hub.emit("after", "3");
    EXPECT_EQ(got, (std::vector<std::string>{
                       R"({"event":"before","id":1,"payload":0})",
                       R"({"event":"roasting:data","id":2,"payload":{"t":1}})",
                       R"({"event":"replay:progress","id":3,"payload":null})",
                       R"({"event":"roasting:data","id":4,"payload":{"t":2}})",
                       R"({"event":"after","id":5,"payload":3})",
                   }));
    // The calls of size 1 around the 3 show that a single emit still uses the single listener when
    // a burst listener is set.
    EXPECT_EQ(calls, whole ? (std::vector<std::size_t>{1, 3, 1}) : (std::vector<std::size_t>{1, 1, 1, 1, 1}));
  }
}

// Delivered one at a time, a failed envelope does not cost the rest of the
// burst, as separate emits would not.
TEST(EventHub, AFailedEnvelopeOfABurstDoesNotStopTheOthers) {
  EventHub hub;
  std::vector<std::string> got;
  hub.set_listener([&](std::string e) {
    // The quotes in the search text make it match the event name as it stands in the envelope.
    if (e.find("\"bad\"") != std::string::npos) throw std::runtime_error("refused");
    got.push_back(std::move(e));
  });
  auto events = burst_of({{"a", "1"}, {"bad", "2"}, {"c", "3"}});
  EXPECT_NO_THROW(hub.emit_burst(events));
  // The refused envelope has used up id 2, so "c" arrives with id 3 and the gap remains visible to
  // the receiver.
  EXPECT_EQ(got, (std::vector<std::string>{R"({"event":"a","id":1,"payload":1})", R"({"event":"c","id":3,"payload":3})"}));
}

TEST(EventHub, AThrowingListenerDoesNotReachTheEmitter) {
  EventHub hub;
  hub.set_listener([](std::string) { throw std::runtime_error("socket gone"); });
  EXPECT_NO_THROW(hub.emit("x", "1"));
  // The burst listener is a separate call into outside code, so its exceptions have to be held
  // back as well as those of the single one.
  hub.set_listener([](std::string) {}, [](std::vector<std::string>&) { throw std::runtime_error("socket gone"); });
  auto events = burst_of({{"y", "2"}});
  EXPECT_NO_THROW(hub.emit_burst(events));
}

}  // namespace
}  // namespace brimvale
