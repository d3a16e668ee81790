/*
 * Relays frames and session endings to the sockets concerned, first in this process and then
 * through the publisher to other instances. members_ and watchers_ lead from a channel or session
 * to weak member pointers, and entries_ leads back from a member to its keys; joins and leaves
 * change both sides under one lock. Sends collect their targets under mutex_ and call them after
 * releasing it, so a member may call back into the hub without deadlock. What arrives from another
 * instance takes the local half of the same path and is not published again.
 */
#include "context/channel_hub.h"

#include <algorithm>
#include <string_view>

namespace brimvale::cloud {

namespace {
// Relayed messages: a broadcast is "<channel>\n<frame>" (the frame is JSON
// text, which has no raw line break, so the last one ends the channel); ended
// sessions are this tag and their ids, one a line. A channel begins with a
// user id, never with the tag.
constexpr std::string_view ended_sessions_tag = "sessions-ended\n";
}  // namespace

// A second add of the same member is ignored, so a frame does not reach it twice. The caller holds
// mutex_.
void ChannelHub::add(Members& members, const std::string& key, const std::shared_ptr<ChannelMember>& member) {
  auto& list = members[key];
  for (const auto& weak : list) {
    if (weak.lock() == member) return;
  }
  list.push_back(member);
}

void ChannelHub::remove(Members& members, const std::string& key, const ChannelMember* member) {
  auto it = members.find(key);
  if (it == members.end()) return;
  auto& list = it->second;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const std::weak_ptr<ChannelMember>& w) {
                              // Drops expired members along with the one asked for, which also
                              // covers a member whose destructor is already running, as its weak
                              // pointer no longer locks.
                              auto p = w.lock();
                              return !p || p.get() == member;
                            }),
             list.end());
  if (list.empty()) members.erase(it);
}

void ChannelHub::forget_if_empty(const ChannelMember* member) {
  auto it = entries_.find(member);
  if (it != entries_.end() && it->second.channels.empty() && it->second.sessions.empty()) entries_.erase(it);
}

void ChannelHub::join(const std::string& channel, const std::shared_ptr<ChannelMember>& member) {
  std::lock_guard lock(mutex_);
  add(members_, channel, member);
  // The address serves as a key and does not keep the member alive. leave_all has to run before
  // the member is gone, or its entry would pass to a later member at the same address.
  entries_[member.get()].channels.insert(channel);
}

void ChannelHub::leave(const std::string& channel, const ChannelMember* member) {
  std::lock_guard lock(mutex_);
  remove(members_, channel, member);
  auto it = entries_.find(member);
  if (it == entries_.end()) return;
  it->second.channels.erase(channel);
  forget_if_empty(member);
}

void ChannelHub::leave_all(const ChannelMember* member) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(member);
  if (it == entries_.end()) return;
  // remove() touches the other map and not the entry's own sets, so walking them here is valid;
  // the entry goes last.
  for (const auto& channel : it->second.channels) remove(members_, channel, member);
  for (const auto& session : it->second.sessions) remove(watchers_, session, member);
  entries_.erase(it);
}

void ChannelHub::watch_session(const std::string& session_id, const std::shared_ptr<ChannelMember>& member) {
  std::lock_guard lock(mutex_);
  add(watchers_, session_id, member);
  entries_[member.get()].sessions.insert(session_id);
}

void ChannelHub::unwatch_session(const std::string& session_id, const ChannelMember* member) {
  std::lock_guard lock(mutex_);
  remove(watchers_, session_id, member);
  auto it = entries_.find(member);
  if (it == entries_.end()) return;
  it->second.sessions.erase(session_id);
  forget_if_empty(member);
}

void ChannelHub::end_sessions(const std::vector<std::string>& session_ids) {
  if (session_ids.empty()) return;
  end_sessions_local(std::make_shared<const std::set<std::string>>(session_ids.begin(), session_ids.end()));
  std::string message(ended_sessions_tag);
  for (const auto& id : session_ids) message += id + "\n";
  publish({message});
}

void ChannelHub::end_sessions_local(std::shared_ptr<const std::set<std::string>> session_ids) {
  std::vector<std::shared_ptr<ChannelMember>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& id : *session_ids) {
      auto it = watchers_.find(id);
      if (it == watchers_.end()) continue;
      for (const auto& weak : it->second) {
        auto member = weak.lock();
        // One member may watch several of the ended sessions, so it is listed once and gets one
        // call with the full set.
        if (member && std::find(targets.begin(), targets.end(), member) == targets.end()) targets.push_back(member);
      }
    }
  }
  for (auto& member : targets) member->end_sessions(session_ids);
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
  // One copy of the frame serves every target.
  auto shared = std::make_shared<const std::string>(frame);
  for (auto& member : targets) member->deliver(shared);
}

void ChannelHub::broadcast(const std::string& channel, const std::string& frame, const ChannelMember* except) {
  deliver_local(channel, frame, except);
  publish({channel + "\n" + frame});
}

void ChannelHub::broadcast(const std::vector<std::pair<std::string, std::string>>& frames) {
  if (frames.empty()) return;
  std::vector<std::string> messages;
  messages.reserve(frames.size());
  for (const auto& [channel, frame] : frames) {
    deliver_local(channel, frame, nullptr);
    messages.push_back(channel + "\n" + frame);
  }
  publish(messages);
}

void ChannelHub::publish(const std::vector<std::string>& messages) {
  std::function<void(const std::vector<std::string>&)> publisher;
  {
    // Takes a copy to call outside the lock, so a slow publisher does not hold up the hub; a call
    // under way may still use the old publisher after set_publisher returns.
    std::lock_guard lock(mutex_);
    publisher = publisher_;
  }
  if (publisher) publisher(messages);
}

std::size_t ChannelHub::backlog(const std::string& channel, const ChannelMember* except) {
  std::lock_guard lock(mutex_);
  auto it = members_.find(channel);
  if (it == members_.end()) return 0;
  std::size_t most = 0;
  for (const auto& weak : it->second) {
    auto member = weak.lock();
    // pending_bytes() runs while mutex_ is held, unlike deliver(), so it must not call the hub.
    // Backlogs of 0, 300 and 1200 give 1200.
    if (member && member.get() != except) most = std::max(most, member->pending_bytes());
  }
  return most;
}

void ChannelHub::receive_remote(const std::string& message) {
  if (message.starts_with(ended_sessions_tag)) {
    auto ids = std::make_shared<std::set<std::string>>();
    std::size_t start = ended_sessions_tag.size();
    // Each id must end in a line break, as end_sessions writes it; a tail without one is dropped.
    for (std::size_t end; (end = message.find('\n', start)) != std::string::npos; start = end + 1) {
      if (end > start) ids->insert(message.substr(start, end - start));
    }
    end_sessions_local(std::move(ids));
    return;
  }
  // A channel holds a line break of its own, so the last one is the divider: `u1\ndoc\n{}` splits
  // into channel `u1\ndoc` and frame `{}`.
  auto split = message.rfind('\n');
  if (split != std::string::npos) deliver_local(message.substr(0, split), message.substr(split + 1), nullptr);
}

void ChannelHub::set_publisher(std::function<void(const std::vector<std::string>&)> publisher) {
  std::lock_guard lock(mutex_);
  publisher_ = std::move(publisher);
}

}  // namespace brimvale::cloud
