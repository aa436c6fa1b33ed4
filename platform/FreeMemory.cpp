/*
 * Wraps glibc malloc_trim and mallopt to return freed heap to the system.
 */
#include "platform/FreeMemory.h"

#include <malloc.h>

namespace plat {

void ReturnFreedMemory() { malloc_trim(0); }

void ReturnBigBlocksWhenFreed() { mallopt(M_MMAP_THRESHOLD, static_cast<int>(kBigBlockBytes)); }

}  // namespace plat
