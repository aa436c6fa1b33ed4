#pragma once
// Handing memory the program has freed back to the system.
//
// The allocator keeps freed memory for reuse: after a request that needed a few hundred
// mebibytes, a long-running service would otherwise stay that large until it ends.

namespace plat {

// Returns the free memory of every allocator arena to the system (malloc_trim). It takes
// as long as a walk over the free lists, so callers use it after big jobs, not after each.
void ReturnFreedMemory();

}  // namespace plat
