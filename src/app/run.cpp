#include "app/run.h"

#include <cstdio>

namespace brimvale {

int run(int, char**) {
  std::fprintf(stderr, "brimvale: shell not built yet\n");
  return 1;
}

}  // namespace brimvale
