#pragma once

#include "storage/storage.h"

namespace brimvale::cloud {

// Deletes what no request can use any more: refresh tokens spent more than a
// day ago (kept that long so that a late reuse still ends its session),
// sessions left without tokens, and used or expired reset links. Answers the
// number of rows deleted.
std::int64_t purge_spent_credentials(Storage& storage);

}  // namespace brimvale::cloud
