#pragma once

#include <memory>
#include <string>

#include "context/channel_hub.h"
#include "context/jwt_codec.h"
#include "context/outbox.h"
#include "context/smtp_relay.h"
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
        jwt(std::move(jwt_secret)),
        origins(options.allow_origins),
        mail(make_mail_sender(options)) {}

  ServiceOptions options;
  Storage& storage;
  JwtCodec jwt;
  OriginPolicy origins;
  // Sign-up, sign-in, refresh and reset requests per client address.
  RateLimiter auth_limiter{120, 2.0};
  std::unique_ptr<MailSender> mail;
  ChannelHub hub;
  std::string public_url;  // where this instance answers; set once it listens
};

}  // namespace brimvale::cloud
