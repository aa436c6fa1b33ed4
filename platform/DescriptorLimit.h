#pragma once
// The number of descriptors this process may hold open (RLIMIT_NOFILE).
//
// Every writer of the service holds a few event descriptors for as long as it runs, and
// every REST connection holds its socket and its own event loop, so the common soft
// limit of 1,024 runs out at about 250 writers. The hard limit is what the system grants
// the process; the service takes all of it at start.
#include <cstddef>

namespace plat {

// Raises the soft limit to the hard limit; returns the soft limit in force afterwards
// (the old one when the system refused the change).
size_t RaiseDescriptorLimit();

}  // namespace plat
