/*
 * Empty bodies for Windows, so callers need no platform test.
 */
#include "AllocatorTuning.h"

void tuneAllocatorForFloods() {}

void releaseFreeMemory() {}
