#pragma once

#include <set>
#include <string>
#include <string_view>

#include "storage/storage.h"

namespace brimvale::cloud {

// A hand-over channel "live-session:<session id>" is open only to the user
// who first announced that session id (live_session_owners), and only while
// the caller's session exists. `topic` is without the socket protocol's
// "realtime:" prefix. A storage failure is thrown, never taken for a refusal.
bool may_use_topic(Storage& storage, std::string_view topic, const std::string& user_id,
                   const std::string& session_id);

// The same for every topic of `topics`, in one transaction.
bool may_use_topics(Storage& storage, const std::set<std::string>& topics, const std::string& user_id,
                    const std::string& session_id);

}  // namespace brimvale::cloud
