#pragma once

// The search of the receive store for find: pure functions over a store that
// nobody changes meanwhile, safe on any thread. ReceiveFind runs them off the
// UI thread.

#include "core/DisplayMode.h"
#include "receive/ReceiveText.h"

#include <QString>

#include <atomic>

struct FindQuery {
    QString needle;
    Qt::CaseSensitivity caseSensitivity = Qt::CaseInsensitive;
    // Hex display: a match is whole pairs, no hex digit just before or after.
    bool wholePairs = false;
};

// What was typed, as it is looked for: in the hex display whole pairs of hex
// digits, spaced or not ("0d0a", "0D  0A"), become pairs as the display shows
// them ("0D 0A"); anything else is looked for as typed, except in the dump
// layout, where printable ASCII is looked for as the bytes its characters
// stand for ("OK" as "4F 4B", whatever the case setting: the column shows
// the bytes).
FindQuery makeFindQuery(const QString &typed, DisplayMode mode, Qt::CaseSensitivity cs,
                        HexLayout layout = HexLayout::Pairs);

// The search itself: the first (forward) or last (backward) match of query
// that starts in [from, to) and lies inside text; -1 when there is none or
// when cancel is set. It looks through the stored pieces (hex pieces as
// bytes, text pieces as UTF-8), producing characters only across their
// borders and for needles the stored form cannot answer, and looks at cancel
// between pieces. Safe on any thread for a snapshot nobody changes. A search
// of a large store goes in slices of kFindSlice characters, on threads.
inline constexpr qsizetype kFindSlice = 1 << 20;
qsizetype findInRange(const ReceiveText &text, qsizetype from, qsizetype to, const FindQuery &query,
                      bool backward, const std::atomic_bool &cancel);

// The same over a large range, in parts on up to four threads, each part
// slice by slice: the part nearest the start (backward, the end) with a match
// wins.
qsizetype findInParts(const ReceiveText &text, qsizetype from, qsizetype to, const FindQuery &query,
                      bool backward, const std::atomic_bool &cancel);
