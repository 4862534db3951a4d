/*
 * Shifts caret and anchor after a removal; text must already lack the removed part, since the
 * final snap to a character start reads it.
 */
#include "TextCursor.h"

#include "TextBoundaries.h"

namespace {
qsizetype afterRemoval(qsizetype at, qsizetype pos, qsizetype count, const ReceiveText &text) {
    if (at >= pos + count)
        at -= count;
    else if (at > pos)
        at = pos;
    return TextBoundaries::characterStart(text, at);
}
} // namespace

void TextCursor::textRemoved(qsizetype pos, qsizetype count, const ReceiveText &text) {
    m_caret = afterRemoval(m_caret, pos, count, text);
    m_anchor = afterRemoval(m_anchor, pos, count, text);
}
