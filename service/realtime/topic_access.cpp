/*
 * Grants or refuses live-session topics by looking up, for each topic, an ownership row matching
 * its session id and the user; the single-topic form calls the set form, so both apply one rule.
 */
#include "realtime/topic_access.h"

namespace brimvale::cloud {

bool may_use_topic(Storage& storage, std::string_view topic, const std::string& user_id,
                   const std::string& session_id) {
  return may_use_topics(storage, {std::string(topic)}, user_id, session_id);
}

bool may_use_topics(Storage& storage, const std::set<std::string>& topics, const std::string& user_id,
                    const std::string& session_id) {
  constexpr std::string_view prefix = "live-session:";
  if (user_id.empty()) return false;
  for (const auto& topic : topics) {
    // The size test refuses a bare "live-session:", which names no session.
    if (!topic.starts_with(prefix) || topic.size() == prefix.size()) return false;
  }
  // An empty set is granted without a transaction, so the session is not checked then.
  if (topics.empty()) return true;
  bool owned = true;
  try {
    storage.transact(request_actor(user_id, session_id), [&](Transaction& tx) {
      for (const auto& topic : topics) {
        SqlRows rows = tx.run({"SELECT 1 FROM \"live_session_owners\" WHERE \"session_id\" = ? AND \"user_id\" = ?",
                               {topic.substr(prefix.size()), user_id}});
        if (rows.rows.empty()) {
          owned = false;
          return;
        }
      }
    });
  } catch (const SessionEnded&) {
    return false;
  }
  return owned;
}

}  // namespace brimvale::cloud
