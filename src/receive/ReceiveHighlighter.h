#pragma once

// Where the highlight rules' matches lie in what the receive area paints: a
// pass over the painted range and, on either side, as much as the longest
// match could reach into it, so that a match across the screen's edge, a
// read border, a piece or a row is painted whole on the side shown. Never a
// pass over the whole store, and nothing of the store changes.
//
// In text a text rule matches its characters and a hex rule those of its
// bytes that are ASCII; among hex pairs (either layout) both match as bytes:
// a text rule's printable ASCII as the bytes its characters stand for.

#include "HighlightRules.h"
#include "ReceiveText.h"

#include <QColor>
#include <QList>
#include <QString>

#include <vector>

class ReceiveHighlighter {
public:
    struct Match {
        qsizetype from = 0;
        qsizetype to = 0;
        QColor color;
    };

    void setRules(const QList<HighlightRule> &rules);
    bool isEmpty() const { return m_needles.empty(); }

    // The matches that touch [from, to) of text, in rule order (a later rule
    // paints over an earlier one).
    std::vector<Match> matches(const ReceiveText &text, qsizetype from, qsizetype to) const;

private:
    struct Needle {
        QString text;  // as characters, for text pieces; may be empty
        QString pairs; // "4F 4B", for hex pairs; may be empty
        QColor color;
    };
    std::vector<Needle> m_needles;
    qsizetype m_reach = 0; // the longest needle, in characters
};
