#pragma once

// Remembered line starts inside long paragraphs of the receive area, so that
// finding the screen line that holds a position walks from a start near it
// rather than from its paragraph's start: one endless line (a device at the
// wrong baud rate sends no newline) costs the same at any position as short
// ones. ReceiveLayout fills it as it walks and as data arrives.

#include <QtGlobal>

#include <vector>

class ReceiveBreakIndex {
public:
    // The greatest remembered start at or before pos that is not before
    // floor; floor when there is none.
    qsizetype startAtOrBefore(qsizetype pos, qsizetype floor) const;
    void remember(qsizetype lineStart);
    // Drops the starts in (from, to].
    void forget(qsizetype from, qsizetype to);
    // Moves the starts after pos by delta.
    void shiftAfter(qsizetype pos, qsizetype delta);
    void clear() { m_starts.clear(); }
    bool isEmpty() const { return m_starts.empty(); }

private:
    std::vector<qsizetype> m_starts; // ascending
};
