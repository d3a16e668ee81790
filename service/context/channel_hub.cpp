#include "context/channel_hub.h"

#include <algorithm>

namespace brimvale::cloud {

void ChannelHub::join(const std::string& channel, const std::shared_ptr<ChannelMember>& member) {
  std::lock_guard lock(mutex_);
  auto& list = members_[channel];
  for (const auto& weak : list) {
    if (weak.lock() == member) return;
  }
  list.push_back(member);
}

void ChannelHub::leave(const std::string& channel, const ChannelMember* member) {
  std::lock_guard lock(mutex_);
  auto it = members_.find(channel);
  if (it == members_.end()) return;
  auto& list = it->second;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const std::weak_ptr<ChannelMember>& w) {
                              auto p = w.lock();
                              return !p || p.get() == member;
                            }),
             list.end());
  if (list.empty()) members_.erase(it);
}

void ChannelHub::leave_all(const ChannelMember* member) {
  std::vector<std::string> channels;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [channel, list] : members_) channels.push_back(channel);
  }
  for (const auto& channel : channels) leave(channel, member);
}

void ChannelHub::deliver_local(const std::string& channel, const std::string& frame, const ChannelMember* except) {
  std::vector<std::shared_ptr<ChannelMember>> targets;
  {
    std::lock_guard lock(mutex_);
    auto it = members_.find(channel);
    if (it == members_.end()) return;
    for (const auto& weak : it->second) {
      auto member = weak.lock();
      if (member && member.get() != except) targets.push_back(std::move(member));
    }
  }
  if (targets.empty()) return;
  auto shared = std::make_shared<const std::string>(frame);
  for (auto& member : targets) member->deliver(shared);
}

void ChannelHub::broadcast(const std::string& channel, const std::string& frame, const ChannelMember* except) {
  deliver_local(channel, frame, except);
  std::function<void(const std::string&, const std::string&)> publisher;
  {
    std::lock_guard lock(mutex_);
    publisher = publisher_;
  }
  if (publisher) publisher(channel, frame);
}

std::size_t ChannelHub::backlog(const std::string& channel, const ChannelMember* except) {
  std::lock_guard lock(mutex_);
  auto it = members_.find(channel);
  if (it == members_.end()) return 0;
  std::size_t most = 0;
  for (const auto& weak : it->second) {
    auto member = weak.lock();
    if (member && member.get() != except) most = std::max(most, member->pending_bytes());
  }
  return most;
}

void ChannelHub::receive_remote(const std::string& channel, const std::string& frame) {
  deliver_local(channel, frame, nullptr);
}

void ChannelHub::set_publisher(std::function<void(const std::string&, const std::string&)> publisher) {
  std::lock_guard lock(mutex_);
  publisher_ = std::move(publisher);
}

}  // namespace brimvale::cloud
