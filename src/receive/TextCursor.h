#pragma once

// The receive area's caret and selection: the selection runs between anchor
// and caret. Data arriving or leaving moves them only as far as the text
// under them moves.

#include <QtGlobal>

#include <algorithm>

class ReceiveText;

class TextCursor {
public:
    qsizetype position() const { return m_caret; }
    qsizetype anchor() const { return m_anchor; }
    bool hasSelection() const { return m_anchor != m_caret; }
    qsizetype selectionStart() const { return std::min(m_anchor, m_caret); }
    qsizetype selectionEnd() const { return std::max(m_anchor, m_caret); }
    // Shown at the end of the line before a soft break rather than at the
    // start of the next.
    bool atLineEnd() const { return m_atLineEnd; }
    // The column that up and down moves keep to; < 0 when none.
    double wantedColumn() const { return m_wantedColumn; }
    void setWantedColumn(double column) { m_wantedColumn = column; }

    void moveTo(qsizetype pos, bool keepAnchor, bool atLineEnd = false, bool keepColumn = false) {
        m_caret = pos;
        if (!keepAnchor)
            m_anchor = pos;
        m_atLineEnd = atLineEnd;
        if (!keepColumn)
            m_wantedColumn = -1;
    }
    void select(qsizetype anchor, qsizetype caret) {
        moveTo(anchor, false);
        moveTo(caret, true);
    }
    void reset() { moveTo(0, false); }

    // [pos, pos + count) left text: what stood behind it moves up, what stood
    // inside it goes to pos, both to the start of their character.
    void textRemoved(qsizetype pos, qsizetype count, const ReceiveText &text);
    // A '\n' arrived behind a '\r' at pos - 1: a caret or anchor between them
    // moves behind the pair.
    void pairCompleted(qsizetype pos) {
        if (m_caret == pos)
            ++m_caret;
        if (m_anchor == pos)
            ++m_anchor;
    }

private:
    qsizetype m_caret = 0;
    qsizetype m_anchor = 0;
    bool m_atLineEnd = false;
    double m_wantedColumn = -1;
};
