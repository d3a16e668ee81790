#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brimvale::cloud {

// A socket joined to channels; deliver() may be called from any thread.
class ChannelMember {
 public:
  virtual ~ChannelMember() = default;
  virtual void deliver(std::shared_ptr<const std::string> frame) = 0;
  // Bytes delivered to this socket and not yet written to it.
  virtual std::size_t pending_bytes() const = 0;
};

// Which sockets listen on which channel, and the relay of broadcasts to them.
// A channel is one user's topic (channel_of): sockets of different users never
// share one, whatever topic names they join. With several instances on one
// database, broadcast() also hands the frame to the publisher (PostgreSQL
// NOTIFY) and receive_remote() delivers the frames other instances published.
class ChannelHub {
 public:
  static std::string channel_of(const std::string& user_id, const std::string& topic) {
    return user_id + "\n" + topic;
  }

  void join(const std::string& channel, const std::shared_ptr<ChannelMember>& member);
  void leave(const std::string& channel, const ChannelMember* member);
  void leave_all(const ChannelMember* member);

  // Delivers `frame` to every member of `channel` but `except`, here and on the
  // other instances.
  void broadcast(const std::string& channel, const std::string& frame, const ChannelMember* except);
  void receive_remote(const std::string& channel, const std::string& frame);
  // The largest unsent backlog among the members of `channel` but `except`.
  std::size_t backlog(const std::string& channel, const ChannelMember* except);
  void set_publisher(std::function<void(const std::string& channel, const std::string& frame)> publisher);

 private:
  void deliver_local(const std::string& channel, const std::string& frame, const ChannelMember* except);

  std::mutex mutex_;  // guards members_ and publisher_
  std::map<std::string, std::vector<std::weak_ptr<ChannelMember>>> members_;
  std::function<void(const std::string&, const std::string&)> publisher_;
};

}  // namespace brimvale::cloud
