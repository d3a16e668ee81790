#pragma once

#include <string>

#include "auth/jwt_codec.h"
#include "auth/outbox.h"
#include "realtime/channel_hub.h"
#include "server/origin_policy.h"
#include "server/rate_limiter.h"
#include "server/service_options.h"
#include "storage/storage.h"

namespace brimvale::cloud {

// Everything a request handler needs, shared by all connections.
struct ServiceContext {
  ServiceContext(ServiceOptions service_options, Storage& service_storage, std::string jwt_secret)
      : options(std::move(service_options)),
        storage(service_storage),
        jwt(std::move(jwt_secret)),
        origins(options.allow_origins),
        outbox(options.outbox_dir) {}

  ServiceOptions options;
  Storage& storage;
  JwtCodec jwt;
  OriginPolicy origins;
  // Sign-up, sign-in, refresh and reset requests per client address.
  RateLimiter auth_limiter{120, 2.0};
  Outbox outbox;
  ChannelHub hub;
  std::string public_url;  // where this instance answers; set once it listens
};

}  // namespace brimvale::cloud
