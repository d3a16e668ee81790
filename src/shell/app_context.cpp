/*
 * Moves the asset table into a context whose other members keep their defaults.
 */
#include "shell/app_context.h"

namespace brimvale {

ApplicationContext build_app_context(EmbeddedAssetTable assets) {
  ApplicationContext context;
  context.assets = std::move(assets);
  return context;
}

}  // namespace brimvale
