/*
 * Keeps one process-wide flag that a signal handler can set and waiting code polls; nothing here
 * clears it.
 */
#include "comm/WaitInterruption.h"

#include <atomic>

namespace {
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
} // namespace

void interruptWaits() {
    g_interrupted.store(true, std::memory_order_relaxed);
}

bool waitsInterrupted() {
    return g_interrupted.load(std::memory_order_relaxed);
}
