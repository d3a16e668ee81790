#pragma once
// The native-window transport: one GTK 3 window holding a WebKitGTK web view
// that loads the embedded front end from the custom scheme brimvale:// and
// reaches the shell core through the script message handler "brimvale".
// Built only when WebKitGTK 4.1 is present.

#include <memory>

#include "shell/transport.h"

namespace brimvale {

std::unique_ptr<Transport> make_gtk_transport();

}  // namespace brimvale
