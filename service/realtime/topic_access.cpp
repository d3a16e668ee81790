#include "realtime/topic_access.h"

namespace brimvale::cloud {

bool may_use_topic(Storage& storage, std::string_view topic, const std::string& user_id,
                   const std::string& session_id) {
  constexpr std::string_view prefix = "live-session:";
  if (user_id.empty() || !topic.starts_with(prefix) || topic.size() == prefix.size()) return false;
  std::string live_session(topic.substr(prefix.size()));
  try {
    SqlRows rows = run_once(storage, request_actor(user_id, session_id),
                            Statement{"SELECT 1 FROM \"live_session_owners\" WHERE \"session_id\" = ? AND \"user_id\" = ?",
                                      {live_session, user_id}});
    return !rows.rows.empty();
  } catch (const SessionEnded&) {
    return false;
  }
}

}  // namespace brimvale::cloud
