/*
 * Does nothing, so main() can call it without a platform test.
 */
#include "AllocatorTuning.h"

void tuneAllocatorForFloods() {}
