#include "context/channel_hub.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brimvale::cloud {
namespace {

// Records what the hub hands a socket, on the calling thread.
class RecordingMember final : public ChannelMember {
 public:
  void deliver(std::shared_ptr<const std::string> frame) override { frames.push_back(*frame); }
  std::size_t pending_bytes() const override { return 0; }
  void end_sessions(std::shared_ptr<const std::set<std::string>> session_ids) override {
    ended.push_back(*session_ids);
  }
  std::vector<std::string> frames;
  std::vector<std::set<std::string>> ended;
};

// Two instances on one database: what one publishes, the other receives.
struct TwoInstances {
  TwoInstances() {
    here.set_publisher([this](const std::vector<std::string>& messages) {
      batches.push_back(messages.size());
      for (const auto& message : messages) there.receive_remote(message);
    });
  }
  ChannelHub here;
  ChannelHub there;
  std::vector<std::size_t> batches;  // messages per publish
};

const std::string topic_a = ChannelHub::channel_of("user-1", "realtime:live-session:a");
const std::string topic_b = ChannelHub::channel_of("user-1", "realtime:live-session:b");

TEST(ChannelHub, BroadcastsReachTheOtherMembersOnBothInstancesAndABatchIsPublishedAtOnce) {
  TwoInstances hubs;
  auto sender = std::make_shared<RecordingMember>();
  auto local = std::make_shared<RecordingMember>();
  auto remote = std::make_shared<RecordingMember>();
  hubs.here.join(topic_a, sender);
  hubs.here.join(topic_a, local);
  hubs.there.join(topic_a, remote);

  hubs.here.broadcast(topic_a, R"({"n":1})", sender.get());
  EXPECT_EQ(sender->frames, std::vector<std::string>{});
  EXPECT_EQ(local->frames, std::vector<std::string>{R"({"n":1})"});
  EXPECT_EQ(remote->frames, std::vector<std::string>{R"({"n":1})"});

  // Identical frames stay two frames.
  hubs.here.broadcast({{topic_a, R"({"n":2})"}, {topic_b, R"({"n":3})"}, {topic_a, R"({"n":2})"}});
  EXPECT_EQ(hubs.batches, (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(remote->frames, (std::vector<std::string>{R"({"n":1})", R"({"n":2})", R"({"n":2})"}));
  EXPECT_EQ(sender->frames, (std::vector<std::string>{R"({"n":2})", R"({"n":2})"})) << "no sender to skip in a batch";
}

TEST(ChannelHub, AnEndedSessionReachesItsWatchersOnBothInstancesOnly) {
  TwoInstances hubs;
  auto local = std::make_shared<RecordingMember>();
  auto remote = std::make_shared<RecordingMember>();
  auto other_session = std::make_shared<RecordingMember>();
  auto unwatched = std::make_shared<RecordingMember>();
  hubs.here.watch_session("s1", local);
  hubs.there.watch_session("s1", remote);
  hubs.there.watch_session("s2", other_session);
  hubs.there.watch_session("s1", unwatched);
  hubs.there.unwatch_session("s1", unwatched.get());

  hubs.here.end_sessions({"s1", "s3"});
  const std::vector<std::set<std::string>> told{{"s1", "s3"}};
  EXPECT_EQ(local->ended, told);
  EXPECT_EQ(remote->ended, told);
  EXPECT_TRUE(other_session->ended.empty());
  EXPECT_TRUE(unwatched->ended.empty());

  hubs.here.end_sessions({});
  EXPECT_EQ(hubs.batches, std::vector<std::size_t>{1}) << "nothing ended, nothing published";
}

TEST(ChannelHub, LeavingAllDropsOnlyThatMembersChannelsAndSessions) {
  ChannelHub hub;
  auto leaving = std::make_shared<RecordingMember>();
  auto staying = std::make_shared<RecordingMember>();
  for (const auto& channel : {topic_a, topic_b}) {
    hub.join(channel, leaving);
    hub.join(channel, staying);
  }
  hub.watch_session("s1", leaving);
  hub.watch_session("s1", staying);

  hub.leave_all(leaving.get());
  hub.broadcast(topic_a, "a", nullptr);
  hub.broadcast(topic_b, "b", nullptr);
  hub.end_sessions({"s1"});
  EXPECT_TRUE(leaving->frames.empty());
  EXPECT_TRUE(leaving->ended.empty());
  EXPECT_EQ(staying->frames, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(staying->ended.size(), 1u);

  // Joined again after leaving, it hears its channel again.
  hub.join(topic_a, leaving);
  hub.broadcast(topic_a, "again", nullptr);
  EXPECT_EQ(leaving->frames, std::vector<std::string>{"again"});
}

}  // namespace
}  // namespace brimvale::cloud
