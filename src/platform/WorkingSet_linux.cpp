#include "platform/WorkingSet.h"

#include <malloc.h>

namespace tessel::platform {

void TrimWorkingSet() {
    // Gives the heap's free pages, at the top and inside the arenas, back to the kernel.
    malloc_trim(0);
}

}  // namespace tessel::platform
