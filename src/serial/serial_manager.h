#pragma once
// SerialManager: the state of the controller connection.

namespace brimvale {

class SerialManager {
 public:
  SerialManager() = default;
};

}  // namespace brimvale
