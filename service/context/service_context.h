#pragma once

#include <memory>
#include <string>

#include "context/channel_hub.h"
#include "context/jwt_codec.h"
#include "context/outbox.h"
#include "context/realtime_caps.h"
#include "context/smtp_relay.h"
#include "server/answer_memory.h"
#include "server/origin_policy.h"
#include "server/rate_limiter.h"
#include "server/service_options.h"
#include "storage/storage.h"

namespace brimvale::cloud {

inline std::unique_ptr<MailSender> make_mail_sender(const ServiceOptions& options) {
  if (!options.smtp_host.empty()) {
    return std::make_unique<SmtpRelay>(options.smtp_host, options.smtp_port, options.mail_from);
  }
  return std::make_unique<Outbox>(options.outbox_dir);
}

// Everything a request handler needs, shared by all connections.
struct ServiceContext {
  ServiceContext(ServiceOptions service_options, Storage& service_storage, std::string jwt_secret)
      : options(std::move(service_options)),
        storage(service_storage),
        refresh_key(jwt_secret),
        jwt(std::move(jwt_secret)),
        origins(options.allow_origins),
        max_answer_bytes(options.answer_memory_bytes / 2),
        answer_memory(options.answer_memory_bytes, options.answer_memory_bytes - max_answer_bytes),
        mail(make_mail_sender(options)) {}

  ServiceOptions options;
  Storage& storage;
  std::string refresh_key;  // a refresh token's successor is derived from it under this key
  JwtCodec jwt;
  OriginPolicy origins;
  // Sign-up, password sign-in, refresh and reset requests per client address,
  // each route with its own budget.
  RateLimiter auth_limiter{120, 2.0};
  // Reset mails per mailbox asked for (sub-addresses local+tag@ count as
  // local@), whoever asks.
  RateLimiter reset_mail_limiter{3, 1.0 / 60};
  // Reset requests that may send a mail, per client address, whichever
  // mailboxes they name.
  RateLimiter reset_requester_limiter{10, 1.0 / 60};
  // Failed password sign-ins per account and client address: guesses from
  // one place are stopped, and never lock the owner out anywhere else.
  RateLimiter failed_sign_in_limiter{10, 0.1};
  // Password changes (two slow hashes each) per user, and per client address
  // whoever's accounts it changes.
  RateLimiter password_change_user_limiter{5, 1.0 / 60};
  RateLimiter password_change_address_limiter{30, 0.1};
  // Bytes a user's realtime sockets and broadcasts may send: a whole hand-over
  // at once, then a steady flow a hundred times a live roast's.
  RateLimiter realtime_bytes{128.0 * 1024 * 1024, 1.0 * 1024 * 1024};
  // Messages a user may send through the HTTP broadcast: what one socket may.
  RateLimiter broadcast_messages{message_burst, messages_per_second};
  // Table answers in memory, built or being sent, across all requests; one
  // answer may be at most half of it. A user's whole history in one read (the
  // batch synchronisation reads it unpaged) is far below that. One user's
  // answers (or one address's without an account) may hold all but the
  // largest answer's room, so they never turn away another user's read.
  std::size_t max_answer_bytes;
  AnswerMemory answer_memory;
  std::unique_ptr<MailSender> mail;
  ChannelHub hub;
  std::string public_url;  // where this instance answers; set once it listens
};

}  // namespace brimvale::cloud
