/*
 * Wraps two glibc heap calls; other C libraries get nothing.
 */
#include "AllocatorTuning.h"

#include <malloc.h>

void tuneAllocatorForFloods() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, kLargeAllocation);
#endif
}

void releaseFreeMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
