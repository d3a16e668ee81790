#pragma once
// DatabaseState: the one connection to brimvale.db behind one lock.

namespace brimvale {

class DatabaseState {
 public:
  DatabaseState() = default;
};

}  // namespace brimvale
