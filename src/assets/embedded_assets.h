#pragma once
// The front-end files packed into the executable at build time (the
// front-end build, or a small placeholder page when it was not built).

#include "assets/embedded_asset_table.h"

namespace brimvale {

// The table over the executable's static data; cheap to build.
EmbeddedAssetTable embedded_asset_table();

}  // namespace brimvale
