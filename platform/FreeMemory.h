#pragma once
// Handing memory the program has freed back to the system.
//
// The allocator keeps freed memory for reuse: after a request that needed a few hundred
// mebibytes, a long-running service would otherwise stay that large until it ends.

#include <cstddef>

namespace plat {

// Returns the free memory of every allocator arena to the system (malloc_trim). It takes
// as long as a walk over the free lists, so callers use it after big jobs, not after each.
void ReturnFreedMemory();

// From now on every block of kBigBlockBytes or more is mapped on its own and goes back to
// the system as soon as it is freed. Without this, the allocator raises that bound after the
// first big block is freed, and later big blocks stay at the top of the arena of the thread
// that freed them, which ReturnFreedMemory cannot reach. Idempotent.
inline constexpr size_t kBigBlockBytes = size_t{1} << 20;
void ReturnBigBlocksWhenFreed();

}  // namespace plat
