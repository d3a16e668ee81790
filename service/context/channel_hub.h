#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brimvale::cloud {

// A socket joined to topics; deliver() may be called from any thread.
class ChannelMember {
 public:
  virtual ~ChannelMember() = default;
  virtual void deliver(std::shared_ptr<const std::string> frame) = 0;
};

// Which sockets listen on which topic, and the relay of broadcasts to them.
// With several instances on one database, broadcast() also hands the frame to
// the publisher (PostgreSQL NOTIFY) and receive_remote() delivers the frames
// other instances published.
class ChannelHub {
 public:
  void join(const std::string& topic, const std::shared_ptr<ChannelMember>& member);
  void leave(const std::string& topic, const ChannelMember* member);
  void leave_all(const ChannelMember* member);

  // Delivers `frame` to every member of `topic` but `except`, here and on the
  // other instances.
  void broadcast(const std::string& topic, const std::string& frame, const ChannelMember* except);
  void receive_remote(const std::string& topic, const std::string& frame);
  void set_publisher(std::function<void(const std::string& topic, const std::string& frame)> publisher);

 private:
  void deliver_local(const std::string& topic, const std::string& frame, const ChannelMember* except);

  std::mutex mutex_;  // guards members_ and publisher_
  std::map<std::string, std::vector<std::weak_ptr<ChannelMember>>> members_;
  std::function<void(const std::string&, const std::string&)> publisher_;
};

}  // namespace brimvale::cloud
