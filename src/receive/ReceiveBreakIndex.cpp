/*
 * Keeps line starts in one ascending vector without duplicates, which the methods here search by
 * bisection.
 */
#include "ReceiveBreakIndex.h"

#include <algorithm>

qsizetype ReceiveBreakIndex::startAtOrBefore(qsizetype pos, qsizetype floor) const {
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), pos);
    if (it != m_starts.begin() && *(it - 1) >= floor)
        return *(it - 1);
    return floor;
}

void ReceiveBreakIndex::remember(qsizetype lineStart) {
    const auto it = std::lower_bound(m_starts.begin(), m_starts.end(), lineStart);
    if (it == m_starts.end() || *it != lineStart)
        m_starts.insert(it, lineStart);
}

// from itself stays and to goes: of 10, 20 and 30, forget(10, 30) leaves 10.
void ReceiveBreakIndex::forget(qsizetype from, qsizetype to) {
    const auto first = std::upper_bound(m_starts.begin(), m_starts.end(), from);
    const auto last = std::upper_bound(first, m_starts.end(), to);
    m_starts.erase(first, last);
}

// For a negative delta, starts inside the removed stretch must be forgotten first, or the order
// breaks.
void ReceiveBreakIndex::shiftAfter(qsizetype pos, qsizetype delta) {
    for (auto it = std::upper_bound(m_starts.begin(), m_starts.end(), pos); it != m_starts.end();
         ++it)
        *it += delta;
}
