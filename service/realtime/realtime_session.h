#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <nlohmann/json.hpp>

#include "realtime/channel_hub.h"
#include "server/http_types.h"
#include "server/service_context.h"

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
// 3. At most one write is in flight; queue_ is bounded (a reader that stops
//    reading is closed, not buffered without end).
// 4. Joined channels live only as long as the newest accepted token: when it
//    expires without a fresh one (access_token), they are left; a fresh
//    token is accepted only while its session exists and the topic is still
//    the user's.
class RealtimeSession final : public ChannelMember, public std::enable_shared_from_this<RealtimeSession> {
 public:
  RealtimeSession(boost::beast::tcp_stream stream, ServiceContext& context);
  ~RealtimeSession() override;
  void accept(HttpRequest upgrade);
  void deliver(std::shared_ptr<const std::string> frame) override;

 private:
  struct Joined {
    std::string join_ref;
    bool ack = false;
    bool self = false;
  };

  void read_next();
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
  void close_topic(const std::string& topic, std::string_view event);
  void expire_at(std::int64_t unix_seconds);
  void on_token_expired();

  boost::beast::websocket::stream<boost::beast::tcp_stream> socket_;
  ServiceContext& context_;
  HttpRequest upgrade_;
  boost::beast::flat_buffer incoming_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  bool writing_ = false;
  bool closing_ = false;
  std::map<std::string, Joined> joined_;
  std::string user_id_;
  std::int64_t token_expires_s_ = 0;  // of the newest accepted token
  boost::asio::steady_timer token_timer_;
  double rate_tokens_;
  std::int64_t rate_refilled_ms_;
};

}  // namespace brimvale::cloud
