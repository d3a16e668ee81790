#include "realtime/topic_access.h"

namespace brimvale::cloud {

bool may_use_topic(Storage& storage, std::string_view topic, const std::string& user_id) {
  constexpr std::string_view prefix = "live-session:";
  if (user_id.empty() || !topic.starts_with(prefix) || topic.size() == prefix.size()) return false;
  std::string session_id(topic.substr(prefix.size()));
  SqlRows rows = run_once(storage, Actor{user_id},
                          Statement{"SELECT 1 FROM \"live_roast_sessions\" WHERE \"session_id\" = ? AND \"user_id\" = ? LIMIT 1",
                                    {session_id, user_id}});
  return !rows.rows.empty();
}

}  // namespace brimvale::cloud
