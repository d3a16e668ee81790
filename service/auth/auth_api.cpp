#include "auth/auth_api.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth/passwords.h"
#include "common/bounded_json.h"
#include "common/query_params.h"
#include "common/random_text.h"
#include "common/time_text.h"
#include "context/caller.h"

namespace brimvale::cloud {

namespace {

using json = nlohmann::json;
constexpr std::int64_t access_token_lifetime_s = 3600;
constexpr std::int64_t recovery_link_lifetime_s = 3600;
constexpr std::size_t min_password_length = 6;
// A client that lost the answer to a refresh retries with the same token: for
// this long the spent token still gets its successor.
constexpr std::int64_t refresh_retry_window_s = 10;
constexpr std::size_t refresh_token_length = 64;  // 32 random bytes as hex

// Errors carry both the versioned and the legacy fields, so every client
// version finds its code and message.
HttpResponse auth_error(unsigned status, std::string_view code, std::string_view message, json extra = json::object()) {
  json body = {{"code", code}, {"error_code", code}, {"msg", message}, {"message", message}};
  body.update(extra);
  return json_response(status, body.dump());
}

HttpResponse auth_ok(const json& body) { return json_response(200, body.dump()); }

struct UserRow {
  std::string id, email, password_hash, user_metadata, created_at, updated_at;
};

std::string text_cell(const SqlValue& v) {
  const auto* s = std::get_if<std::string>(&v);
  return s ? *s : std::string();
}

constexpr const char* user_columns = "id, email, password_hash, user_metadata, created_at, updated_at";

std::optional<UserRow> user_from(const SqlRows& rows) {
  if (rows.rows.empty()) return std::nullopt;
  const auto& r = rows.rows.front();
  return UserRow{text_cell(r[0]), text_cell(r[1]), text_cell(r[2]), text_cell(r[3]), text_cell(r[4]), text_cell(r[5])};
}

std::optional<UserRow> find_user(Transaction& tx, const std::string& column, const std::string& value) {
  return user_from(
      tx.run({std::string("SELECT ") + user_columns + " FROM auth_users WHERE " + column + " = ?", {value}}));
}

json user_json(const UserRow& user) {
  json metadata = parse_bounded_json<json>(user.user_metadata);
  if (!metadata.is_object()) metadata = json::object();
  json identity = {{"id", user.id},
                   {"identity_id", user.id},
                   {"user_id", user.id},
                   {"provider", "email"},
                   {"identity_data", {{"sub", user.id}, {"email", user.email}}},
                   {"created_at", user.created_at},
                   {"updated_at", user.updated_at}};
  return {{"id", user.id},
          {"aud", "authenticated"},
          {"role", "authenticated"},
          {"email", user.email},
          {"email_confirmed_at", user.created_at},
          {"confirmed_at", user.created_at},
          {"app_metadata", {{"provider", "email"}, {"providers", json::array({"email"})}}},
          {"user_metadata", metadata},
          {"identities", json::array({identity})},
          {"created_at", user.created_at},
          {"updated_at", user.updated_at},
          {"is_anonymous", false}};
}

struct IssuedSession {
  std::string access_token, refresh_token;
  std::int64_t expires_at = 0;
  std::string session_id;
};

void store_refresh_token(Transaction& tx, const std::string& token, const std::string& session_id,
                         const std::string& user_id) {
  tx.run({"INSERT INTO auth_refresh_tokens (token_hash, session_id, user_id, revoked, created_at) VALUES (?, ?, ?, 0, ?)",
          {sha256_hex(token), session_id, user_id, now_iso()}});
}

std::string new_refresh_token(Transaction& tx, const std::string& session_id, const std::string& user_id) {
  std::string token = random_hex(refresh_token_length / 2);
  store_refresh_token(tx, token, session_id, user_id);
  return token;
}

// A refresh token's successor is derived from it, so that a retried refresh
// gets the very same successor although only hashes are stored.
std::string successor_of(const ServiceContext& context, const std::string& token) {
  return hmac_sha256_hex(context.refresh_key, "refresh:" + token);
}

IssuedSession access_for(const ServiceContext& context, const UserRow& user, const std::string& session_id,
                         std::string refresh_token) {
  AccessClaims claims;
  claims.sub = user.id;
  claims.email = user.email;
  claims.session_id = session_id;
  claims.iat = now_unix_seconds();
  claims.exp = claims.iat + access_token_lifetime_s;
  return IssuedSession{context.jwt.sign(claims), std::move(refresh_token), claims.exp, session_id};
}

IssuedSession open_session(Transaction& tx, const ServiceContext& context, const UserRow& user) {
  std::string session_id = new_uuid();
  tx.run({"INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)", {session_id, user.id, now_iso()}});
  return access_for(context, user, session_id, new_refresh_token(tx, session_id, user.id));
}

json session_json(const IssuedSession& session, const UserRow& user) {
  return {{"access_token", session.access_token}, {"token_type", "bearer"},
          {"expires_in", access_token_lifetime_s},  {"expires_at", session.expires_at},
          {"refresh_token", session.refresh_token}, {"user", user_json(user)}};
}

// `ended` collects the session for the realtime channels, told once the
// transaction has committed (ChannelHub::end_sessions).
void end_session(Transaction& tx, const std::string& session_id, std::vector<std::string>& ended) {
  tx.run({"DELETE FROM auth_refresh_tokens WHERE session_id = ?", {session_id}});
  tx.run({"DELETE FROM auth_sessions WHERE id = ?", {session_id}});
  ended.push_back(session_id);
}

// After a password change or a recovery only the session that made it stays.
void end_other_sessions(Transaction& tx, const std::string& user_id, const std::string& kept_session_id,
                        std::vector<std::string>& ended) {
  SqlRows sessions = tx.run({"SELECT id FROM auth_sessions WHERE user_id = ? AND id <> ?", {user_id, kept_session_id}});
  for (const auto& row : sessions.rows) end_session(tx, text_cell(row[0]), ended);
}

std::optional<json> parse_body(const HttpRequest& request) {
  json body = parse_bounded_json<json>(request.body());
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  return body;
}

std::string string_field(const json& body, const char* name) {
  auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string normalised_email(std::string email) {
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  email.erase(email.begin(), std::find_if_not(email.begin(), email.end(), space));
  email.erase(std::find_if_not(email.rbegin(), email.rend(), space).base(), email.end());
  std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return std::tolower(c); });
  return email;
}

// The mailbox a mail to `email` lands in: local+tag@domain reaches local@domain.
std::string mailbox_of(const std::string& email) {
  std::size_t at = email.find('@');
  std::size_t plus = email.find('+');
  if (plus == std::string::npos || plus > at) return email;
  return email.substr(0, plus) + email.substr(at);
}

// local@domain.tld, no spaces, at most 254 characters.
bool plausible_email(const std::string& email) {
  if (email.empty() || email.size() > 254) return false;
  if (std::any_of(email.begin(), email.end(), [](unsigned char c) { return std::isspace(c) || c < 0x20; })) return false;
  std::size_t at = email.find('@');
  if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos) return false;
  std::string domain = email.substr(at + 1);
  std::size_t dot = domain.rfind('.');
  return dot != std::string::npos && dot > 0 && dot + 1 < domain.size();
}

HttpResponse bad_json() { return auth_error(400, "bad_json", "Could not parse request body as JSON"); }
HttpResponse weak_password() {
  return auth_error(422, "weak_password", "The password should be at least 6 characters.",
                    {{"weak_password", {{"reasons", json::array({"length"})}}}});
}
HttpResponse rate_limited() {
  return auth_error(429, "over_request_rate_limit", "Request rate limit reached");
}

bool within_rate(ServiceContext& context, const std::string& client_address, std::string_view route) {
  return context.auth_limiter.allow(client_address + " " + std::string(route));
}

bool is_lower_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The caller's user row and session, from a verified token whose session still exists.
struct SignedIn {
  UserRow user;
  std::string session_id;
};

std::variant<SignedIn, HttpResponse> signed_in(ServiceContext& context, const HttpRequest& request) {
  Caller caller = identify_caller(context.jwt, header_value(request, "authorization"), context.options.publishable_key);
  switch (caller.kind) {
    case Caller::Kind::anonymous:
      return auth_error(401, "no_authorization", "This endpoint requires a valid Bearer token");
    case Caller::Kind::expired_token:
      return auth_error(403, "bad_jwt", "invalid JWT: token is expired");
    case Caller::Kind::bad_token:
      return auth_error(403, "bad_jwt", "invalid JWT: unable to parse or verify signature");
    case Caller::Kind::user:
      break;
  }
  std::optional<UserRow> user;
  bool session_exists = false;
  context.storage.transact(Actor{}, [&](Transaction& tx) {
    session_exists = !tx.run({"SELECT 1 FROM auth_sessions WHERE id = ? AND user_id = ?",
                              {caller.claims.session_id, caller.claims.sub}})
                           .rows.empty();
    if (session_exists) user = find_user(tx, "id", caller.claims.sub);
  });
  if (!session_exists || !user) {
    return auth_error(403, "session_not_found", "Session from session_id claim in JWT does not exist");
  }
  return SignedIn{std::move(*user), caller.claims.session_id};
}

HttpResponse signup(ServiceContext& context, const HttpRequest& request, const std::string& client_address) {
  auto body = parse_body(request);
  if (!body) return bad_json();
  std::string email = normalised_email(string_field(*body, "email"));
  std::string password = string_field(*body, "password");
  if (!plausible_email(email)) {
    return auth_error(400, "email_address_invalid", "Unable to validate email address: invalid format");
  }
  if (password.size() < min_password_length) return weak_password();
  if (!within_rate(context, client_address, "signup")) return rate_limited();
  json metadata = json::object();
  if (auto data = body->find("data"); data != body->end() && data->is_object()) metadata = *data;

  std::string hash = hash_password(password);  // slow on purpose: outside the transaction
  std::optional<json> session;
  bool exists = false;
  try {
    context.storage.transact(Actor{}, [&](Transaction& tx) {
      if (find_user(tx, "email", email)) {
        exists = true;
        return;
      }
      std::string now = now_iso();
      UserRow user{new_uuid(), email, hash, metadata.dump(), now, now};
      tx.run({"INSERT INTO auth_users (id, email, password_hash, user_metadata, created_at, updated_at) "
              "VALUES (?, ?, ?, ?, ?, ?)",
              {user.id, user.email, user.password_hash, user.user_metadata, user.created_at, user.updated_at}});
      session = session_json(open_session(tx, context, user), user);
    });
  } catch (const StorageError& e) {
    if (e.sqlstate() != "23505") throw;
    exists = true;  // a concurrent sign-up with the same address won
  }
  if (exists) return auth_error(422, "user_already_exists", "User already registered");
  return auth_ok(*session);
}

HttpResponse password_grant(ServiceContext& context, const json& body, const std::string& client_address) {
  std::string email = normalised_email(string_field(body, "email"));
  std::string password = string_field(body, "password");
  if (email.empty() || password.empty()) {
    return auth_error(400, "validation_failed", "An email address and a password are required");
  }
  if (!plausible_email(email)) return auth_error(400, "invalid_credentials", "Invalid login credentials");
  if (!within_rate(context, client_address, "password")) return rate_limited();
  // Only failures count, per account and address: a stranger's guesses stop
  // the stranger, never the owner signing in from elsewhere.
  std::string failures_key = email + " " + client_address;
  if (!context.failed_sign_in_limiter.has_room(failures_key)) return rate_limited();
  std::optional<UserRow> user;
  context.storage.transact(Actor{}, [&](Transaction& tx) { user = find_user(tx, "email", email); });
  // An unknown address costs the same hashing as a wrong password, so the
  // answer's timing does not tell which addresses have accounts.
  static const std::string unknown_user_hash = hash_password(random_hex(16));
  bool matches = password_matches(user ? user->password_hash : unknown_user_hash, password);
  if (!user || !matches) {
    context.failed_sign_in_limiter.charge(failures_key);
    return auth_error(400, "invalid_credentials", "Invalid login credentials");
  }
  json session;
  context.storage.transact(Actor{}, [&](Transaction& tx) { session = session_json(open_session(tx, context, *user), *user); });
  return auth_ok(session);
}

// Each refresh token works once. A retry of the token just spent (within a
// few seconds, while its successor is still unused) gets that successor
// again; any other second use means the token leaked: the whole session ends,
// and its holder has to sign in again. On PostgreSQL the token's row is
// locked, so concurrent refreshes of one token wait for each other instead of
// forking the session.
HttpResponse refresh_grant(ServiceContext& context, const json& body, const std::string& client_address) {
  std::string token = string_field(body, "refresh_token");
  if (token.empty()) return auth_error(400, "validation_failed", "A refresh_token is required");
  if (token.size() != refresh_token_length || !is_lower_hex(token)) {
    return auth_error(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
  }
  if (!within_rate(context, client_address, "refresh")) return rate_limited();
  enum class Outcome { not_found, reused, ok } outcome = Outcome::not_found;
  json session;
  std::string lock = context.storage.engine() == Engine::postgres ? " FOR UPDATE" : "";
  std::vector<std::string> ended;
  context.storage.transact(Actor{}, [&](Transaction& tx) {
    SqlRows rows = tx.run({"SELECT session_id, user_id, revoked FROM auth_refresh_tokens WHERE token_hash = ?" + lock,
                           {sha256_hex(token)}});
    if (rows.rows.empty()) return;
    std::string session_id = text_cell(rows.rows[0][0]);
    std::string user_id = text_cell(rows.rows[0][1]);
    const auto* revoked = std::get_if<std::int64_t>(&rows.rows[0][2]);
    std::string successor = successor_of(context, token);
    std::int64_t now = now_unix_seconds();
    if (!revoked || *revoked != 0) {
      // revoked holds when the token was spent (1 on rows of earlier versions).
      bool retry = revoked && now - *revoked <= refresh_retry_window_s &&
                   !tx.run({"SELECT 1 FROM auth_refresh_tokens WHERE token_hash = ? AND revoked = 0",
                            {sha256_hex(successor)}})
                        .rows.empty();
      if (!retry) {
        end_session(tx, session_id, ended);
        outcome = Outcome::reused;
        return;
      }
    } else {
      tx.run({"UPDATE auth_refresh_tokens SET revoked = ? WHERE token_hash = ?", {now, sha256_hex(token)}});
      store_refresh_token(tx, successor, session_id, user_id);
    }
    std::optional<UserRow> user = find_user(tx, "id", user_id);
    if (!user) return;
    session = session_json(access_for(context, *user, session_id, successor), *user);
    outcome = Outcome::ok;
  });
  context.hub.end_sessions(ended);
  switch (outcome) {
    case Outcome::not_found:
      return auth_error(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    case Outcome::reused:
      return auth_error(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    case Outcome::ok:
      break;
  }
  return auth_ok(session);
}

HttpResponse token(ServiceContext& context, const HttpRequest& request, const std::string& client_address) {
  // Each grant is checked for shape before it is charged to any budget, and
  // refreshing keeps a budget apart from password sign-in.
  auto body = parse_body(request);
  if (!body) return bad_json();
  std::string grant = query_value(request.target(), "grant_type");
  if (grant == "password") return password_grant(context, *body, client_address);
  if (grant == "refresh_token") return refresh_grant(context, *body, client_address);
  return auth_error(400, "validation_failed", "Unsupported grant type");
}

HttpResponse get_user(ServiceContext& context, const HttpRequest& request) {
  auto who = signed_in(context, request);
  if (auto* refused = std::get_if<HttpResponse>(&who)) return std::move(*refused);
  return auth_ok(user_json(std::get<SignedIn>(who).user));
}

HttpResponse update_user(ServiceContext& context, const HttpRequest& request, const std::string& client_address) {
  auto who = signed_in(context, request);
  if (auto* refused = std::get_if<HttpResponse>(&who)) return std::move(*refused);
  UserRow user = std::get<SignedIn>(who).user;
  std::string session_id = std::get<SignedIn>(who).session_id;
  auto body = parse_body(request);
  if (!body) return bad_json();

  std::optional<std::string> new_hash;
  if (auto p = body->find("password"); p != body->end() && !p->is_null()) {
    if (!p->is_string() || p->get<std::string>().size() < min_password_length) return weak_password();
    // Changes refused by the user's own budget spend nothing of the address's.
    if (RateLimiter::allow_both(context.password_change_user_limiter, user.id, context.password_change_address_limiter,
                                client_address) != RateLimiter::Refused::none) {
      return rate_limited();
    }
    std::string password = p->get<std::string>();
    if (password_matches(user.password_hash, password)) {
      return auth_error(422, "same_password", "New password should be different from the old password.");
    }
    new_hash = hash_password(password);
  }
  json metadata = parse_bounded_json<json>(user.user_metadata);
  if (!metadata.is_object()) metadata = json::object();
  if (auto data = body->find("data"); data != body->end() && data->is_object()) metadata.update(*data);

  std::optional<UserRow> updated;
  std::vector<std::string> ended;
  context.storage.transact(Actor{}, [&](Transaction& tx) {
    std::string now = now_iso();
    tx.run({"UPDATE auth_users SET password_hash = ?, user_metadata = ?, updated_at = ? WHERE id = ?",
            {new_hash.value_or(user.password_hash), metadata.dump(), now, user.id}});
    if (new_hash) end_other_sessions(tx, user.id, session_id, ended);
    updated = find_user(tx, "id", user.id);
  });
  context.hub.end_sessions(ended);
  if (!updated) return auth_error(404, "user_not_found", "User not found");
  return auth_ok(user_json(*updated));
}

// Percent-encodes every byte but letters, digits and those in `kept`.
std::string percent_encoded(std::string_view text, std::string_view kept) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || kept.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string url_encode(std::string_view text) { return percent_encoded(text, "-_.~"); }

constexpr std::string_view default_return_address = "brimvale://localhost/";

HttpResponse recover(ServiceContext& context, const HttpRequest& request, const std::string& client_address) {
  auto body = parse_body(request);
  if (!body) return bad_json();
  std::string redirect_to = query_value(request.target(), "redirect_to");
  if (redirect_to.empty()) redirect_to = std::string(default_return_address);
  if (!context.origins.allows_redirect(redirect_to)) {
    return auth_error(400, "validation_failed", "redirect_to is not an allowed address");
  }
  if (!within_rate(context, client_address, "recover")) return rate_limited();
  std::string email = normalised_email(string_field(*body, "email"));
  if (!plausible_email(email)) {
    return auth_error(400, "email_address_invalid", "Unable to validate email address: invalid format");
  }
  // Counted for known and unknown addresses alike, so the answer reveals
  // nothing. A requester past its own budget spends nothing of the mailbox's.
  switch (RateLimiter::allow_both(context.reset_requester_limiter, client_address, context.reset_mail_limiter,
                                  mailbox_of(email))) {
    case RateLimiter::Refused::first:
      return rate_limited();
    case RateLimiter::Refused::second:
      return auth_error(429, "over_email_send_rate_limit",
                        "For security purposes, you can only request this after a while.");
    case RateLimiter::Refused::none:
      break;
  }
  std::optional<UserRow> user;
  std::string token = random_hex(32);
  context.storage.transact(Actor{}, [&](Transaction& tx) {
    user = find_user(tx, "email", email);
    if (!user) return;
    tx.run({"INSERT INTO auth_recovery_tokens (token_hash, user_id, redirect_to, expires_at, used) VALUES (?, ?, ?, ?, 0)",
            {sha256_hex(token), user->id, redirect_to, now_unix_seconds() + recovery_link_lifetime_s}});
  });
  // Unknown addresses get the same answer, so the form reveals no accounts.
  if (user) {
    std::string link = context.public_url + "/auth/v1/verify?token=" + token +
                       "&type=recovery&redirect_to=" + url_encode(redirect_to);
    std::string text = "Someone asked to reset the password of your Brimvale account.\r\n"
                       "Follow this link within an hour to choose a new one:\r\n\r\n" +
                       link + "\r\n\r\nIf it was not you, ignore this mail.";
    if (!context.mail->send(user->email, "Reset your Brimvale password", text)) {
      return auth_error(500, "unexpected_failure", "The reset mail could not be sent");
    }
  }
  return auth_ok(json::object());
}

// The address as a Location value: bytes outside the URL characters are
// percent-encoded (control characters were refused before).
std::string location_text(std::string_view url) { return percent_encoded(url, "-._~:/?#[]@!$&'()*+,;=%"); }

HttpResponse redirect(const std::string& location) {
  HttpResponse response{http::status::see_other, 11};
  response.set(http::field::location, location_text(location));
  response.set(http::field::cache_control, "no-store");
  return response;
}

HttpResponse verify(ServiceContext& context, const HttpRequest& request) {
  std::string type = query_value(request.target(), "type");
  std::string token = query_value(request.target(), "token");
  std::string redirect_to = query_value(request.target(), "redirect_to");
  if (type != "recovery") return auth_error(400, "validation_failed", "Only recovery links are supported");
  auto refused_address = [] { return auth_error(400, "validation_failed", "redirect_to is not an allowed address"); };
  // The return address is checked before the token is spent, so a refused
  // link can still be used with a sound address.
  if (!redirect_to.empty() && !context.origins.allows_redirect(redirect_to)) return refused_address();
  bool stored_refused = false;
  std::optional<json> session;
  std::vector<std::string> ended;
  context.storage.transact(Actor{}, [&](Transaction& tx) {
    SqlRows rows = tx.run({"SELECT user_id, redirect_to, expires_at, used FROM auth_recovery_tokens WHERE token_hash = ?",
                           {sha256_hex(token)}});
    if (rows.rows.empty()) return;
    const auto& row = rows.rows[0];
    if (redirect_to.empty()) {
      redirect_to = text_cell(row[1]);
      stored_refused = !context.origins.allows_redirect(redirect_to);
      if (stored_refused) return;
    }
    const auto* expires = std::get_if<std::int64_t>(&row[2]);
    const auto* used = std::get_if<std::int64_t>(&row[3]);
    if (!expires || *expires <= now_unix_seconds() || !used || *used != 0) return;
    tx.run({"UPDATE auth_recovery_tokens SET used = 1 WHERE token_hash = ?", {sha256_hex(token)}});
    std::optional<UserRow> user = find_user(tx, "id", text_cell(row[0]));
    if (!user) return;
    IssuedSession issued = open_session(tx, context, *user);
    end_other_sessions(tx, user->id, issued.session_id, ended);
    session = json{{"access_token", issued.access_token},
                   {"expires_at", issued.expires_at},
                   {"expires_in", access_token_lifetime_s},
                   {"refresh_token", issued.refresh_token}};
  });
  context.hub.end_sessions(ended);
  if (stored_refused) return refused_address();
  if (redirect_to.empty()) redirect_to = std::string(default_return_address);
  redirect_to = redirect_to.substr(0, redirect_to.find('#'));
  if (!session) {
    return redirect(redirect_to +
                    "#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired");
  }
  const json& s = *session;
  return redirect(redirect_to + "#access_token=" + s["access_token"].get<std::string>() +
                  "&expires_at=" + std::to_string(s["expires_at"].get<std::int64_t>()) +
                  "&expires_in=" + std::to_string(access_token_lifetime_s) +
                  "&refresh_token=" + s["refresh_token"].get<std::string>() + "&token_type=bearer&type=recovery");
}

HttpResponse logout(ServiceContext& context, const HttpRequest& request) {
  auto who = signed_in(context, request);
  if (auto* refused = std::get_if<HttpResponse>(&who)) return std::move(*refused);
  const SignedIn& signed_in_user = std::get<SignedIn>(who);
  std::string scope = query_value(request.target(), "scope");
  if (scope.empty()) scope = "global";
  if (scope != "global" && scope != "local" && scope != "others") {
    return auth_error(400, "validation_failed", "scope must be global, local or others");
  }
  std::vector<std::string> ended;
  context.storage.transact(Actor{}, [&](Transaction& tx) {
    if (scope == "local") {
      end_session(tx, signed_in_user.session_id, ended);
      return;
    }
    SqlRows sessions = tx.run({"SELECT id FROM auth_sessions WHERE user_id = ?", {signed_in_user.user.id}});
    for (const auto& row : sessions.rows) {
      std::string id = text_cell(row[0]);
      if (scope == "others" && id == signed_in_user.session_id) continue;
      end_session(tx, id, ended);
    }
  });
  context.hub.end_sessions(ended);
  HttpResponse response{http::status::no_content, 11};
  return response;
}

bool has_publishable_key(const ServiceContext& context, const HttpRequest& request) {
  std::string_view key = header_value(request, "apikey");
  std::string from_query;
  if (key.empty()) {
    from_query = query_value(request.target(), "apikey");
    key = from_query;
  }
  return equal_in_constant_time(key, context.options.publishable_key);
}

}  // namespace

HttpResponse handle_auth_request(ServiceContext& context, const HttpRequest& request, std::string_view path,
                                 const std::string& client_address) {
  HttpResponse response = [&]() -> HttpResponse {
    auto method = request.method();
    // The mailed link is opened by a browser without the key.
    if (path == "/verify" && method == http::verb::get) return verify(context, request);
    if (!has_publishable_key(context, request)) return auth_error(401, "no_api_key", "Invalid API key");
    if (path == "/signup" && method == http::verb::post) return signup(context, request, client_address);
    if (path == "/token" && method == http::verb::post) return token(context, request, client_address);
    if (path == "/user" && method == http::verb::get) return get_user(context, request);
    if (path == "/user" && method == http::verb::put) return update_user(context, request, client_address);
    if (path == "/recover" && method == http::verb::post) return recover(context, request, client_address);
    if (path == "/logout" && method == http::verb::post) return logout(context, request);
    return auth_error(404, "not_found", "Not found");
  }();
  response.set("X-Supabase-Api-Version", "2024-01-01");
  return response;
}

}  // namespace brimvale::cloud
