#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace brimvale::cloud {

// A socket joined to channels; deliver() and end_sessions() may be called
// from any thread.
class ChannelMember {
 public:
  virtual ~ChannelMember() = default;
  virtual void deliver(std::shared_ptr<const std::string> frame) = 0;
  // Bytes delivered to this socket and not yet written to it.
  virtual std::size_t pending_bytes() const = 0;
  // These sessions have ended (signed out, or ended by a password change or
  // a recovery): the channels resting on a token of one of them close.
  virtual void end_sessions(std::shared_ptr<const std::set<std::string>> session_ids) = 0;
};

// Which sockets listen on which channel, the relay of broadcasts to them, and
// which sockets hold tokens of which sessions. A channel is one user's topic
// (channel_of): sockets of different users never share one, whatever topic
// names they join. With several instances on one database, broadcasts and
// ended sessions also go to the publisher (PostgreSQL NOTIFY), and
// receive_remote() takes what the other instances published.
class ChannelHub {
 public:
  static std::string channel_of(const std::string& user_id, const std::string& topic) {
    return user_id + "\n" + topic;
  }

  void join(const std::string& channel, const std::shared_ptr<ChannelMember>& member);
  void leave(const std::string& channel, const ChannelMember* member);
  // Leaves every channel `member` joined and forgets its sessions; walks only
  // that member's own entries.
  void leave_all(const ChannelMember* member);

  // `member` holds a token of `session_id` and hears when that session ends.
  void watch_session(const std::string& session_id, const std::shared_ptr<ChannelMember>& member);
  void unwatch_session(const std::string& session_id, const ChannelMember* member);
  // Tells the sockets holding tokens of these sessions, here and on the other
  // instances, that the sessions ended. Called once they are gone from storage.
  void end_sessions(const std::vector<std::string>& session_ids);

  // Delivers `frame` to every member of `channel` but `except`, here and on the
  // other instances.
  void broadcast(const std::string& channel, const std::string& frame, const ChannelMember* except);
  // Delivers each frame to every member of its channel, here and on the other
  // instances; all of them reach the publisher in one batch.
  void broadcast(const std::vector<std::pair<std::string, std::string>>& frames);
  // A message another instance published: a broadcast or ended sessions.
  void receive_remote(const std::string& message);
  // The largest unsent backlog among the members of `channel` but `except`.
  std::size_t backlog(const std::string& channel, const ChannelMember* except);
  void set_publisher(std::function<void(const std::vector<std::string>& messages)> publisher);

 private:
  struct Entries {
    std::set<std::string> channels;
    std::set<std::string> sessions;
  };
  using Members = std::map<std::string, std::vector<std::weak_ptr<ChannelMember>>>;

  static void add(Members& members, const std::string& key, const std::shared_ptr<ChannelMember>& member);
  static void remove(Members& members, const std::string& key, const ChannelMember* member);
  void forget_if_empty(const ChannelMember* member);
  void deliver_local(const std::string& channel, const std::string& frame, const ChannelMember* except);
  void end_sessions_local(std::shared_ptr<const std::set<std::string>> session_ids);
  void publish(const std::vector<std::string>& messages);

  std::mutex mutex_;  // guards members_, watchers_, entries_ and publisher_
  Members members_;   // by channel
  Members watchers_;  // by session
  std::map<const ChannelMember*, Entries> entries_;  // what each member joined and watches
  std::function<void(const std::vector<std::string>&)> publisher_;
};

}  // namespace brimvale::cloud
