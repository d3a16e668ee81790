#pragma once

#include "context/service_context.h"
#include "server/http_types.h"

namespace brimvale::cloud {

// POST /realtime/v1/api/broadcast {"messages":[{topic, event, payload}]}: the
// client's fallback while its channel is down. Same rights as a socket join.
HttpResponse handle_broadcast_request(ServiceContext& context, const HttpRequest& request);

}  // namespace brimvale::cloud
