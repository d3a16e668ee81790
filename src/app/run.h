#pragma once

namespace brimvale {

// Starts the application: managed objects, the shell and its transport.
// Returns the process exit status.
int run(int argc, char** argv);

}  // namespace brimvale
