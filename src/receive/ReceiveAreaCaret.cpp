// Text1's caret and selection moves (the state is TextCursor's).

#include "ReceiveArea.h"

#include "TextBoundaries.h"

#include <vector>

// Goes through moveCaret with keepAnchor false, so a selection collapses to the new place.
void ReceiveArea::setCursorPosition(qsizetype pos) {
    moveCaret(pos, false);
}

void ReceiveArea::setSelection(qsizetype anchor, qsizetype caret) {
    moveCaretWithAnchor(anchor, caret);
}

QString ReceiveArea::selectedText() const {
    if (m_layout.dumpWidth() != 0 && hasSelection())
        return selectedDumpRows();
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

// Passes reveal as false, so the view is not made to follow the caret to the end of the text.
void ReceiveArea::selectAll() {
    moveCaretWithAnchor(0, m_text.size(), false);
}

// The old caret and anchor are read before select() changes them, because notifyCaret compares
// them with the new state to decide which signals to send.
void ReceiveArea::moveCaretWithAnchor(qsizetype anchor, qsizetype caret, bool reveal) {
    const qsizetype oldCaret = m_cursor.position();
    const qsizetype oldAnchor = m_cursor.anchor();
    m_cursor.select(TextBoundaries::characterStart(m_text, anchor),
                    TextBoundaries::characterStart(m_text, caret));
    if (reveal)
        ensureCaretVisible();
    noteUserMove(true);
    restartBlink();
    update();
    notifyCaret(oldCaret, oldAnchor);
}

void ReceiveArea::moveCaret(qsizetype pos, bool keepAnchor, bool atLineEnd, bool keepColumn) {
    const qsizetype oldCaret = m_cursor.position();
    const qsizetype oldAnchor = m_cursor.anchor();
    m_cursor.moveTo(TextBoundaries::characterStart(m_text, pos), keepAnchor, atLineEnd, keepColumn);
    ensureCaretVisible();
    noteUserMove(true);
    restartBlink();
    update();
    notifyCaret(oldCaret, oldAnchor);
}

// At a soft wrap one position is both the end of a line and the start of the next, and atLineEnd
// tells which is meant. With a line from 0 that wraps at 10 and the caret at 10, the result is 0
// when the flag is set and 10 when it is not.
qsizetype ReceiveArea::caretLineStart() const {
    const qsizetype s = m_layout.lineStartOf(m_cursor.position());
    if (m_cursor.atLineEnd() && s == m_cursor.position() && m_cursor.position() > 0) {
        const qsizetype previous = m_layout.lineStartOf(m_cursor.position() - 1);
        const Line line = m_layout.lineAt(previous);
        if (!line.hardBreak && line.next == m_cursor.position())
            return previous;
    }
    return s;
}

void ReceiveArea::moveVertically(int lines, bool keepAnchor) {
    const qsizetype s = caretLineStart();
    // A wanted column below 0 means none is kept yet. It is taken once and kept over further
    // vertical moves, so passing a short line does not lose the column.
    if (m_cursor.wantedColumn() < 0)
        m_cursor.setWantedColumn(m_layout.columnOf(m_layout.lineAt(s), m_cursor.position()));
    qsizetype target = s;
    if (lines > 0) {
        for (int i = 0; i < lines; ++i) {
            const Line line = m_layout.lineAt(target);
            if (line.last)
                break;
            target = line.next;
        }
    } else if (lines < 0) {
        const std::vector<qsizetype> before = m_layout.linesBefore(s, -lines);
        if (!before.empty())
            target = before.front();
    }
    const Line line = m_layout.lineAt(target);
    const qsizetype pos = m_layout.positionAtColumn(line, m_cursor.wantedColumn());
    // A column beyond a soft-wrapped line gives line.next, which also starts the line below. The
    // flag keeps the caret on the target line.
    moveCaret(pos, keepAnchor, pos == line.next && !line.last && !line.hardBreak, true);
}

void ReceiveArea::ensureCaretVisible() {
    revealLine(caretLineStart());
}

std::pair<qsizetype, qsizetype> ReceiveArea::characterBounds(qsizetype pos) const {
    return TextBoundaries::characterBounds(m_text, pos);
}

std::pair<qsizetype, qsizetype> ReceiveArea::paragraphBounds(qsizetype pos) const {
    return TextBoundaries::paragraphBounds(m_text, pos);
}
