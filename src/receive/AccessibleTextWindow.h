#pragma once

// The part of the receive area that assistive technology is shown. Its
// interface counts characters in int: past 2^31 characters (740 MiB of hex)
// the count went negative and the tail could not be read. A text longer than
// maxLength is shown as a window of maxLength characters that holds the
// caret, moving when the caret leaves it; offsets count from its start.

#include <QtGlobal>

#include <algorithm>
#include <limits>

class AccessibleTextWindow {
public:
    static constexpr qsizetype kMaxLength = std::numeric_limits<int>::max() - 1;

    explicit AccessibleTextWindow(qsizetype maxLength = kMaxLength)
        : m_max(maxLength) {}

    qsizetype start() const { return m_start; }
    qsizetype length(qsizetype size) const {
        return std::clamp<qsizetype>(size - m_start, 0, m_max);
    }
    // pos as an offset in the window, clamped to it.
    int offsetOf(qsizetype pos, qsizetype size) const {
        return int(std::clamp<qsizetype>(pos - m_start, 0, length(size)));
    }
    qsizetype positionOf(qsizetype offset, qsizetype size) const {
        return m_start + std::clamp<qsizetype>(offset, 0, length(size));
    }
    bool contains(qsizetype pos, qsizetype size) const {
        return pos >= m_start && pos <= m_start + length(size);
    }

    // Moves the window so that it holds pos, centred on it, when it does not;
    // true when it moved.
    bool follow(qsizetype pos, qsizetype size) {
        const qsizetype oldStart = m_start;
        if (size <= m_max)
            m_start = 0;
        else if (pos < m_start || pos > m_start + m_max || m_start > size - m_max)
            m_start = std::clamp<qsizetype>(pos - m_max / 2, 0, size - m_max);
        return m_start != oldStart;
    }
    // count characters left the front of the text.
    void frontRemoved(qsizetype count) { m_start = std::max<qsizetype>(0, m_start - count); }

private:
    qsizetype m_max;
    qsizetype m_start = 0;
};
