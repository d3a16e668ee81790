#include "auth/credential_upkeep.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "common/time_text.h"

namespace brimvale::cloud {

namespace {

constexpr std::int64_t spent_token_retention_s = 24 * 3600;

// The ISO text (as now_iso() writes it) of `seconds` since the epoch, which
// sorts as the time does.
std::string iso_of(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

}  // namespace

std::int64_t purge_spent_credentials(Storage& storage) {
  std::int64_t now = now_unix_seconds();
  std::int64_t deleted = 0;
  storage.transact(Actor{}, [&](Transaction& tx) {
    // A token was spent when its successor was issued.
    deleted += tx.run({"DELETE FROM auth_refresh_tokens WHERE revoked <> 0 AND EXISTS (SELECT 1 FROM "
                       "auth_refresh_tokens later WHERE later.session_id = auth_refresh_tokens.session_id AND "
                       "later.created_at > auth_refresh_tokens.created_at AND later.created_at < ?)",
                       {iso_of(now - spent_token_retention_s)}})
                   .affected;
    deleted += tx.run({"DELETE FROM auth_sessions WHERE NOT EXISTS (SELECT 1 FROM auth_refresh_tokens WHERE "
                       "auth_refresh_tokens.session_id = auth_sessions.id)",
                       {}})
                   .affected;
    deleted += tx.run({"DELETE FROM auth_recovery_tokens WHERE used <> 0 OR expires_at < ?", {now}}).affected;
  });
  return deleted;
}

}  // namespace brimvale::cloud
