#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <memory>
#include <string>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <nlohmann/json.hpp>

#include "context/channel_hub.h"
#include "context/service_context.h"
#include "server/http_types.h"

namespace brimvale::cloud {

// One realtime socket speaking Phoenix channel frames (vsn 1.0.0, JSON
// objects): heartbeat, phx_join, phx_leave, broadcast, access_token. All its
// state is touched only on its strand (the stream's executor); deliver() posts
// there from other threads.
//
// Invariants:
// 1. A topic is in joined_ only after its join was authorised for user_id_.
// 2. user_id_ is set by an authorised join; while any other channel is
//    joined, a token or join for another user is refused, so one socket
//    never mixes accounts.
// 3. At most one write is in flight; queue_ is bounded in frames and bytes
//    (a reader that stops reading is closed, not buffered without end), and
//    a sender waits while a receiver on its channels is far behind.
// 4. Joined channels live only as long as the newest accepted token: when it
//    expires without a fresh one (access_token), they are left; a fresh
//    token is accepted only while its session exists and the topic is still
//    the user's.
// 5. Each channel rests on the session of its current token (from its join
//    or its last access_token), watched through the hub from before that
//    session was checked: when the session ends, the channel closes.
// 6. At most max_channels_per_socket channels are joined.
class RealtimeSession final : public ChannelMember, public std::enable_shared_from_this<RealtimeSession> {
 public:
  // `connection` is the socket's place under the connection caps, held for its life.
  RealtimeSession(boost::beast::tcp_stream stream, ServiceContext& context, std::shared_ptr<const void> connection);
  ~RealtimeSession() override;
  void accept(HttpRequest upgrade);
  void deliver(std::shared_ptr<const std::string> frame) override;
  std::size_t pending_bytes() const override { return pending_bytes_; }
  void end_sessions(std::shared_ptr<const std::set<std::string>> session_ids) override;

 private:
  struct Joined {
    std::string join_ref;
    std::string session_id;  // of the channel's current token
    bool ack = false;
    bool self = false;
  };

  void watch_idle();
  void read_next();
  void read_when_receivers_keep_up();
  void enqueue(std::shared_ptr<const std::string> text);
  void on_read(boost::beast::error_code ec);
  void handle(const nlohmann::json& frame);
  void join(const std::string& topic, const nlohmann::json& frame);
  void relay(const std::string& topic, const nlohmann::json& frame);
  void update_token(const std::string& topic, const nlohmann::json& frame);
  void reply(const nlohmann::json& frame, std::string_view status, nlohmann::json response);
  void send(std::shared_ptr<const std::string> text);
  void write_next();
  void close(std::uint16_t code, const char* reason);
  bool within_rate();
  void leave_topic(const std::string& topic);
  void release_session(const std::string& session_id);
  void close_ended(const std::set<std::string>& session_ids);
  void close_topic(const std::string& topic, std::string_view event);
  void expire_at(std::int64_t unix_seconds);
  void on_token_expired();

  boost::beast::websocket::stream<boost::beast::tcp_stream> socket_;
  ServiceContext& context_;
  std::shared_ptr<const void> connection_;
  HttpRequest upgrade_;
  boost::beast::flat_buffer incoming_;
  boost::asio::steady_timer idle_timer_;
  boost::asio::steady_timer resume_timer_;
  boost::asio::steady_timer stall_timer_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  std::atomic<std::size_t> pending_bytes_{0};  // delivered or queued, not yet written
  bool writing_ = false;
  std::uint64_t writes_started_ = 0;
  bool closing_ = false;
  std::map<std::string, Joined> joined_;
  std::string user_id_;
  std::int64_t token_expires_s_ = 0;  // of the newest accepted token
  boost::asio::steady_timer token_timer_;
  double rate_tokens_;
  std::int64_t rate_refilled_ms_;
};

}  // namespace brimvale::cloud
