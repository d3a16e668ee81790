/*
 * Takes a user's HTTP broadcast and hands its messages to the channel hub in the form in which a
 * socket's broadcasts are relayed. All checks come first: the publishable key, the user's token,
 * the bytes, the shape and counts, the message budget and the rights to the topics. The first one
 * that fails refuses the whole request, so a request is not sent in part.
 */
#include "realtime/broadcast_api.h"

#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/bounded_json.h"
#include "common/random_text.h"
#include "context/caller.h"
#include "context/realtime_caps.h"
#include "realtime/topic_access.h"

namespace brimvale::cloud {

namespace {
using json = nlohmann::json;

HttpResponse refuse(unsigned status, std::string_view message) {
  return json_response(status, json{{"message", message}}.dump());
}
}  // namespace

HttpResponse handle_broadcast_request(ServiceContext& context, const HttpRequest& request) {
  std::string key(header_value(request, "apikey"));
  if (key.empty()) key = query_value(request.target(), "apikey");
  if (!equal_in_constant_time(key, context.options.publishable_key)) return refuse(401, "Invalid API key");
  Caller caller = identify_caller(context.jwt, header_value(request, "authorization"), context.options.publishable_key);
  if (!caller.is_user()) return refuse(401, "a signed-in user's token is required");
  // Charged by raw size before the body is parsed, and under the same user id as a joined socket's
  // frames, so both ways draw on one budget.
  if (!context.realtime_bytes.allow(caller.claims.sub, static_cast<double>(request.body().size()))) {
    return refuse(429, "too much data");
  }
  json body = parse_bounded_json<json>(request.body());
  if (body.is_discarded() || !body.is_object() || !body.contains("messages") || !body["messages"].is_array()) {
    return refuse(400, "the body must be {\"messages\": [...]}");
  }
  const json& messages = body["messages"];
  if (messages.size() > max_messages_per_request) {
    return refuse(413, "at most " + std::to_string(max_messages_per_request) + " messages a request");
  }
  // A set, so that repeated topics count once: 100 messages on one topic are one topic for the
  // limit and for the rights check.
  std::set<std::string> topics;
  for (const json& message : messages) {
    if (!message.is_object() || !message.contains("topic") || !message["topic"].is_string() ||
        !message.contains("event") || !message["event"].is_string()) {
      return refuse(400, "every message needs a topic and an event");
    }
    topics.insert(message["topic"].get<std::string>());
  }
  if (topics.size() > max_channels_per_socket) {
    return refuse(413, "at most " + std::to_string(max_channels_per_socket) + " topics a request");
  }
  // Charged before the storage is asked, so that a flood costs it nothing.
  if (!context.broadcast_messages.allow(caller.claims.sub, static_cast<double>(messages.size()))) {
    return refuse(429, "too many messages");
  }
  // One topic the user may not use is enough to refuse them all.
  if (!may_use_topics(context.storage, topics, caller.claims.sub, caller.claims.session_id)) {
    return refuse(403, "unauthorized");
  }
  std::vector<std::pair<std::string, std::string>> frames;
  frames.reserve(messages.size());
  for (const json& message : messages) {
    // Clients name the bare topic here, while a socket joins it with the prefix: "abc" becomes
    // "realtime:abc". Without it channel_of would be given another topic than at the join, and the
    // joined sockets would not be reached.
    std::string topic = "realtime:" + message["topic"].get<std::string>();
    // The client's event and payload sit one level down, inside a payload of type "broadcast". A
    // message without a payload gets an empty object.
    json frame = {{"topic", topic},
                  {"event", "broadcast"},
                  {"payload",
                   {{"type", "broadcast"}, {"event", message["event"]}, {"payload", message.value("payload", json::object())}}},
                  {"ref", nullptr}};
    frames.emplace_back(ChannelHub::channel_of(caller.claims.sub, topic), frame.dump());
  }
  context.hub.broadcast(frames);
  // Status 202 without a body; 11 is Beast's notation for HTTP/1.1.
  return HttpResponse{http::status::accepted, 11};
}

}  // namespace brimvale::cloud
