#pragma once

// Where the receive area's text breaks into screen lines. Lines wrap at a
// width in character cells (a narrow character is one cell, a wide one two,
// a tab runs to the next multiple of 8): after the last space that fits, or
// anywhere when a line has no space. "\n", "\r\n" and a lone "\r" end lines.
//
// A line is worked out from its start when it is needed, which costs the
// line's length. Finding the line that holds a position walks forward from
// the start of its paragraph, or from the nearest checkpoint, a remembered
// line start inside a long paragraph (ReceiveBreakIndex; one every
// kCheckpointLines lines). A paragraph that grows long at the end is indexed
// as it arrives, kIndexedAhead characters at a time, so that one endless line
// costs the same at any position as short ones.

#include "ReceiveBreakIndex.h"

#include <QStringView>
#include <QtGlobal>

#include <vector>

class ReceiveText;

class ReceiveLayout {
public:
    static constexpr int kCheckpointLines = 128;
    static constexpr int kTabStop = 8;
    static constexpr qsizetype kIndexedAhead = 256 * 1024;

    struct Line {
        qsizetype start = 0;
        qsizetype end = 0;      // characters shown: [start, end); a hanging space counts in
        qsizetype next = 0;     // start of the following line
        bool hardBreak = false; // ends with a line terminator at end
        bool last = false;      // the text ends on this line
    };

    explicit ReceiveLayout(const ReceiveText &text)
        : m_text(text) {}

    void setColumns(int columns);
    int columns() const { return m_columns; }

    // The line that begins at start, which must be a line start.
    Line lineAt(qsizetype start) const;
    // Start of the line holding pos.
    qsizetype lineStartOf(qsizetype pos);
    // Starts of up to count lines before the line that begins at lineStart,
    // nearest last.
    std::vector<qsizetype> linesBefore(qsizetype lineStart, int count);

    // Tell after the text changed.
    void textInserted(qsizetype pos, qsizetype count);
    void textRemoved(qsizetype pos, qsizetype count);
    void reset() {
        m_checkpoints.clear();
        m_indexedTo = 0;
    }

    // Where finding the line that holds pos begins to walk.
    qsizetype walkBase(qsizetype pos) const;

    // How far before a change line starts may move: a line reads at most
    // its own cells, a hanging blank and a line break, so lines starting
    // further back never see the change.
    qsizetype reach() const { return 2 * (qsizetype(m_columns) + 4); }

    // Cells a character takes (code point; a tab is handled by step()).
    static int cellWidth(char32_t ch);
    struct Step {
        int cells = 1;
        int units = 1; // UTF-16 units: 2 for a surrogate pair
    };
    // The character at the front of chars, standing at cell column `column`:
    // a tab runs to the next stop, a surrogate pair (both halves in chars) is
    // one character.
    static Step step(QStringView chars, int column);
    // Cell column at which pos begins on line (pos inside [line.start, line.end]).
    int columnOf(const Line &line, qsizetype pos) const;
    // Character boundary on line nearest to a cell column (fractional).
    qsizetype positionAtColumn(const Line &line, double column) const;

private:
    qsizetype skipHexLines(qsizetype s, qsizetype limit) const;
    void remember(qsizetype lineStart) { m_checkpoints.remember(lineStart); }
    // The first count characters of line, copied into m_buffer.
    QStringView shown(const Line &line, qsizetype count) const;

    const ReceiveText &m_text;
    int m_columns = 80;
    ReceiveBreakIndex m_checkpoints;
    qsizetype m_indexedTo = 0; // arriving data before this was looked at for indexing
    mutable std::vector<char16_t> m_buffer;
};
