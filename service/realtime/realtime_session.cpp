#include "realtime/realtime_session.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

#include "common/bounded_json.h"
#include "common/time_text.h"
#include "context/caller.h"
#include "context/realtime_caps.h"
#include "realtime/topic_access.h"

namespace brimvale::cloud {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using json = nlohmann::json;

namespace {
// A hand-over sends the roast so far at once: its largest message is the
// context with a reference curve (hours of points, a few MiB at most); the
// recording follows in chunks of 100 points.
constexpr std::size_t max_message_bytes = 4 * 1024 * 1024;
// A sender is not read from while a socket on its channel holds more than
// this unsent, so a hand-over goes at the pace of its slowest receiver
// instead of piling up here.
constexpr std::size_t receiver_backlog_bytes = 4 * 1024 * 1024;
// What a socket may hold unsent at all (several senders, the largest
// message); past it, or when a write makes no progress for a while, its
// reader counts as stalled and the socket is closed.
constexpr std::size_t max_queued_bytes = 16 * 1024 * 1024;
constexpr std::size_t max_queued_frames = 4096;
constexpr std::chrono::seconds stalled_write_limit{10};
constexpr std::chrono::milliseconds backlog_recheck{5};
// A socket that has no channel joined (nobody signed in behind it) is closed
// after this; the client itself closes such a socket after 50 s.
constexpr std::chrono::seconds anonymous_idle_limit{20};
constexpr std::string_view topic_prefix = "realtime:";

std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

json ref_of(const json& frame, const char* name) {
  auto it = frame.find(name);
  return it == frame.end() ? json(nullptr) : *it;
}
}  // namespace

RealtimeSession::RealtimeSession(beast::tcp_stream stream, ServiceContext& context,
                                 std::shared_ptr<const void> connection)
    : socket_(std::move(stream)),
      context_(context),
      connection_(std::move(connection)),
      idle_timer_(socket_.get_executor()),
      resume_timer_(socket_.get_executor()),
      stall_timer_(socket_.get_executor()),
      token_timer_(socket_.get_executor()),
      rate_tokens_(message_burst),
      rate_refilled_ms_(steady_ms()) {}

RealtimeSession::~RealtimeSession() { context_.hub.leave_all(this); }

void RealtimeSession::accept(HttpRequest upgrade) {
  beast::get_lowest_layer(socket_).expires_never();  // the WebSocket keeps its own timeouts
  socket_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  socket_.read_message_max(max_message_bytes);
  upgrade_ = std::move(upgrade);
  socket_.async_accept(upgrade_, [self = shared_from_this()](beast::error_code ec) {
    self->upgrade_ = {};
    if (ec) return;
    self->watch_idle();
    self->read_next();
  });
}

void RealtimeSession::watch_idle() {
  if (!joined_.empty() || closing_) return;
  idle_timer_.expires_after(anonymous_idle_limit);
  idle_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (ec || !self->joined_.empty()) return;
    self->close(static_cast<std::uint16_t>(websocket::close_code::policy_error), "no channel joined");
  });
}

void RealtimeSession::read_next() {
  socket_.async_read(incoming_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void RealtimeSession::on_read(beast::error_code ec) {
  if (ec) {
    closing_ = true;
    idle_timer_.cancel();
    resume_timer_.cancel();
    token_timer_.cancel();
    context_.hub.leave_all(this);
    return;
  }
  std::string text = beast::buffers_to_string(incoming_.data());
  incoming_.consume(incoming_.size());
  if (!within_rate()) {
    close(static_cast<std::uint16_t>(websocket::close_code::policy_error), "too many messages");
    return;
  }
  // Bytes count per account, across its sockets; before a join, per socket.
  std::string sender = user_id_.empty() ? "socket " + std::to_string(reinterpret_cast<std::uintptr_t>(this)) : user_id_;
  if (!context_.realtime_bytes.allow(sender, static_cast<double>(text.size()))) {
    close(static_cast<std::uint16_t>(websocket::close_code::policy_error), "too much data");
    return;
  }
  json frame = parse_bounded_json<json>(text);
  if (frame.is_discarded() || !frame.is_object() || !frame.contains("topic") || !frame["topic"].is_string() ||
      !frame.contains("event") || !frame["event"].is_string()) {
    close(static_cast<std::uint16_t>(websocket::close_code::unknown_data), "frames are JSON objects (vsn 1.0.0)");
    return;
  }
  try {
    handle(frame);
  } catch (const json::exception&) {
    // A field of an unexpected type deep in the frame.
    reply(frame, "error", {{"reason", "malformed frame"}});
  } catch (const std::exception& e) {
    // Whatever else failed may have left this socket's channels half done:
    // the client reconnects and joins afresh.
    std::fprintf(stderr, "[realtime] a %s frame failed: %s\n", frame["event"].get<std::string>().c_str(), e.what());
    close(static_cast<std::uint16_t>(websocket::close_code::internal_error), "internal error");
    return;
  }
  read_when_receivers_keep_up();
}

void RealtimeSession::read_when_receivers_keep_up() {
  if (closing_) return;
  bool behind = false;
  for (const auto& [topic, joined] : joined_) behind |= context_.hub.backlog(ChannelHub::channel_of(user_id_, topic), this) > receiver_backlog_bytes;
  if (!behind) {
    read_next();
    return;
  }
  resume_timer_.expires_after(backlog_recheck);
  resume_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec) self->read_when_receivers_keep_up();
  });
}

bool RealtimeSession::within_rate() {
  std::int64_t now = steady_ms();
  rate_tokens_ = std::min(message_burst, rate_tokens_ + (now - rate_refilled_ms_) * messages_per_second / 1000.0);
  rate_refilled_ms_ = now;
  if (rate_tokens_ < 1) return false;
  rate_tokens_ -= 1;
  return true;
}

void RealtimeSession::handle(const json& frame) {
  const std::string topic = frame["topic"].get<std::string>();
  const std::string event = frame["event"].get<std::string>();
  if (topic == "phoenix" && event == "heartbeat") {
    reply(frame, "ok", json::object());
  } else if (event == "phx_join") {
    join(topic, frame);
  } else if (event == "phx_leave") {
    leave_topic(topic);
    reply(frame, "ok", json::object());
  } else if (event == "broadcast") {
    relay(topic, frame);
  } else if (event == "access_token") {
    update_token(topic, frame);
  } else {
    reply(frame, "error", {{"reason", "unsupported event"}});
  }
}

void RealtimeSession::join(const std::string& topic, const json& frame) {
  const json payload = frame.value("payload", json::object());
  Joined joined;
  joined.join_ref = ref_of(frame, "join_ref").is_string() ? ref_of(frame, "join_ref").get<std::string>() : "";
  if (payload.is_object()) {
    const json config = payload.value("config", json::object());
    const json broadcast = config.is_object() ? config.value("broadcast", json::object()) : json();
    if (!broadcast.is_object()) {
      reply(frame, "error", {{"reason", "config and config.broadcast must be objects"}});
      return;
    }
    joined.ack = broadcast.value("ack", json(false)) == json(true);
    joined.self = broadcast.value("self", json(false)) == json(true);
  }
  std::string token;
  if (payload.is_object() && payload.contains("access_token") && payload["access_token"].is_string()) {
    token = payload["access_token"].get<std::string>();
  }
  Caller caller = identify_caller(context_.jwt, "Bearer " + token, context_.options.publishable_key);
  // A join of a joined topic replaces that channel. A socket with no channel
  // left may pass to the next user of the page.
  leave_topic(topic);
  if (joined_.empty()) user_id_.clear();
  if (joined_.size() >= max_channels_per_socket) {
    reply(frame, "error", {{"reason", "too many channels on this socket"}});
    return;
  }
  bool allowed = caller.is_user() && topic.starts_with(topic_prefix) &&
                 (user_id_.empty() || user_id_ == caller.claims.sub);
  if (allowed) {
    // Watched before the check: a session that ends while it runs is heard of
    // after this join, and closes the channel then.
    context_.hub.watch_session(caller.claims.session_id, shared_from_this());
    try {
      allowed = may_use_topic(context_.storage, std::string_view(topic).substr(topic_prefix.size()),
                              caller.claims.sub, caller.claims.session_id);
    } catch (const StorageError& e) {
      std::fprintf(stderr, "[realtime] a join could not be checked: %s\n", e.what());
      release_session(caller.claims.session_id);
      reply(frame, "error", {{"reason", "temporarily unavailable"}});
      return;
    }
    if (!allowed) release_session(caller.claims.session_id);
  }
  if (!allowed) {
    reply(frame, "error", {{"reason", "unauthorized"}});
    return;
  }
  user_id_ = caller.claims.sub;
  expire_at(caller.claims.exp);
  joined.session_id = caller.claims.session_id;
  joined_[topic] = joined;
  context_.hub.join(ChannelHub::channel_of(user_id_, topic), shared_from_this());
  reply(frame, "ok", {{"postgres_changes", json::array()}});
}

void RealtimeSession::relay(const std::string& topic, const json& frame) {
  auto it = joined_.find(topic);
  if (it == joined_.end()) {
    reply(frame, "error", {{"reason", "not joined"}});
    return;
  }
  json out = {{"topic", topic}, {"event", "broadcast"}, {"payload", frame.value("payload", json::object())}, {"ref", nullptr}};
  std::string text = out.dump();
  context_.hub.broadcast(ChannelHub::channel_of(user_id_, topic), text, it->second.self ? nullptr : this);
  if (it->second.ack) reply(frame, "ok", json::object());
}

// A new token must verify, belong to the same user, come from a session that
// still exists and still own the topic; otherwise the channel is closed rather
// than left open on a stale right.
void RealtimeSession::update_token(const std::string& topic, const json& frame) {
  const json payload = frame.value("payload", json::object());
  std::string token = payload.is_object() && payload.contains("access_token") && payload["access_token"].is_string()
                          ? payload["access_token"].get<std::string>()
                          : std::string();
  auto it = joined_.find(topic);
  if (it == joined_.end()) return;
  Caller caller = identify_caller(context_.jwt, "Bearer " + token, context_.options.publishable_key);
  if (!caller.is_user() || caller.claims.sub != user_id_) {
    close_topic(topic, "phx_close");
    return;
  }
  const std::string& session_id = caller.claims.session_id;
  context_.hub.watch_session(session_id, shared_from_this());  // before the check, as in join
  bool allowed = false;
  try {
    allowed = may_use_topic(context_.storage, std::string_view(topic).substr(topic_prefix.size()), caller.claims.sub,
                            session_id);
  } catch (const StorageError& e) {
    // Not known to be sound: the client rejoins, and that join is checked afresh.
    std::fprintf(stderr, "[realtime] a token could not be checked: %s\n", e.what());
    close_topic(topic, "phx_error");
    release_session(session_id);
    return;
  }
  if (!allowed) {
    close_topic(topic, "phx_close");
    release_session(session_id);
    return;
  }
  std::string previous = std::exchange(it->second.session_id, session_id);
  release_session(previous);
  if (caller.claims.exp > token_expires_s_) expire_at(caller.claims.exp);
}

void RealtimeSession::leave_topic(const std::string& topic) {
  auto it = joined_.find(topic);
  if (it == joined_.end()) return;
  std::string session_id = std::move(it->second.session_id);
  joined_.erase(it);
  context_.hub.leave(ChannelHub::channel_of(user_id_, topic), this);
  release_session(session_id);
  watch_idle();
}

// Stops hearing of a session once no channel rests on it.
void RealtimeSession::release_session(const std::string& session_id) {
  for (const auto& [topic, joined] : joined_) {
    if (joined.session_id == session_id) return;
  }
  context_.hub.unwatch_session(session_id, this);
}

void RealtimeSession::end_sessions(std::shared_ptr<const std::set<std::string>> session_ids) {
  boost::asio::post(socket_.get_executor(), [self = shared_from_this(), session_ids = std::move(session_ids)] {
    self->close_ended(*session_ids);
  });
}

// The client reports CLOSED on phx_close and does not rejoin on its own.
void RealtimeSession::close_ended(const std::set<std::string>& session_ids) {
  if (closing_) return;
  std::vector<std::string> topics;
  for (const auto& [topic, joined] : joined_) {
    if (session_ids.count(joined.session_id)) topics.push_back(topic);
  }
  for (const auto& topic : topics) close_topic(topic, "phx_close");
}

void RealtimeSession::close_topic(const std::string& topic, std::string_view event) {
  if (!joined_.count(topic)) return;
  leave_topic(topic);
  json out = {{"topic", topic}, {"event", event}, {"payload", json::object()}, {"ref", nullptr}};
  send(std::make_shared<const std::string>(out.dump()));
}

void RealtimeSession::expire_at(std::int64_t unix_seconds) {
  token_expires_s_ = unix_seconds;
  std::int64_t left_s = std::max<std::int64_t>(0, unix_seconds - now_unix_seconds());
  token_timer_.expires_after(std::chrono::seconds(left_s));
  token_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec) self->on_token_expired();
  });
}

// The client refreshes its token well before it expires and passes the new
// one on; a socket still holding only an expired token loses its channels
// with phx_error, on which the client rejoins with its current token, and
// that join is checked afresh.
void RealtimeSession::on_token_expired() {
  if (closing_ || now_unix_seconds() < token_expires_s_) return;
  std::vector<std::string> topics;
  for (const auto& [topic, joined] : joined_) topics.push_back(topic);
  for (const auto& topic : topics) close_topic(topic, "phx_error");
}

void RealtimeSession::reply(const json& frame, std::string_view status, json response) {
  json out = {{"topic", frame["topic"]},
              {"event", "phx_reply"},
              {"payload", {{"status", status}, {"response", std::move(response)}}},
              {"ref", ref_of(frame, "ref")},
              {"join_ref", ref_of(frame, "join_ref")}};
  send(std::make_shared<const std::string>(out.dump()));
}

void RealtimeSession::deliver(std::shared_ptr<const std::string> frame) {
  // Counted at once, so that the sender sees the backlog before the post runs.
  pending_bytes_ += frame->size();
  boost::asio::post(socket_.get_executor(),
                    [self = shared_from_this(), frame = std::move(frame)]() mutable { self->enqueue(std::move(frame)); });
}

void RealtimeSession::send(std::shared_ptr<const std::string> text) {
  pending_bytes_ += text->size();
  enqueue(std::move(text));
}

void RealtimeSession::enqueue(std::shared_ptr<const std::string> text) {
  if (closing_ || queue_.size() >= max_queued_frames || pending_bytes_ > max_queued_bytes) {
    pending_bytes_ -= text->size();
    close(static_cast<std::uint16_t>(websocket::close_code::policy_error), "the client stopped reading");
    return;
  }
  queue_.push_back(std::move(text));
  write_next();
}

void RealtimeSession::write_next() {
  if (writing_ || queue_.empty()) return;
  writing_ = true;
  socket_.text(true);
  auto next = queue_.front();
  stall_timer_.expires_after(stalled_write_limit);
  stall_timer_.async_wait([self = shared_from_this(), write = ++writes_started_](beast::error_code ec) {
    if (!ec && self->writing_ && self->writes_started_ == write) {
      self->close(static_cast<std::uint16_t>(websocket::close_code::policy_error), "the client stopped reading");
    }
  });
  socket_.async_write(boost::asio::buffer(*next), [self = shared_from_this(), next](beast::error_code ec, std::size_t) {
    self->writing_ = false;
    self->stall_timer_.cancel();
    self->pending_bytes_ -= next->size();
    self->queue_.pop_front();
    if (ec) {
      self->closing_ = true;
      return;
    }
    if (!self->closing_) self->write_next();
  });
}

void RealtimeSession::close(std::uint16_t code, const char* reason) {
  if (closing_) return;
  closing_ = true;
  idle_timer_.cancel();
  resume_timer_.cancel();
  token_timer_.cancel();
  context_.hub.leave_all(this);
  websocket::close_reason why(code);
  why.reason = reason;
  socket_.async_close(why, [self = shared_from_this()](beast::error_code) {});
}

}  // namespace brimvale::cloud
