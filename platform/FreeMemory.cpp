#include "platform/FreeMemory.h"

#include <malloc.h>

namespace plat {

void ReturnFreedMemory() { malloc_trim(0); }

}  // namespace plat
