#pragma once

// Allocations of at least kLargeAllocation bytes (a slice of received bytes,
// its decoded text) come from mappings of their own and go back whole when
// freed. Left to the allocator's sliding threshold they come from the heap,
// among the receive store's pieces, and the holes they leave keep a flood of
// text at 1.12 bytes of memory per byte instead of 1.08. Called once, before
// the window; on Windows nothing.
inline constexpr int kLargeAllocation = 256 * 1024;
void tuneAllocatorForFloods();

// Gives the heap's free pages back to the system. The receive store's pieces
// come from the heap, and freed they stay with the process: after a clear of
// a 512 MiB flood it stayed at 577 MB. On Windows nothing.
void releaseFreeMemory();
