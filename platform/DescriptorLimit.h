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

// The soft limit in force now (it may be changed from outside while the process runs); 0
// when it cannot be read.
size_t DescriptorLimit();

// The descriptors this process holds open now, counted in /proc/self/fd (the one the count
// itself opens not among them).
size_t OpenDescriptorCount();

}  // namespace plat
