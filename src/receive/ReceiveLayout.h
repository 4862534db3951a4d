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
//
// The dump layout (setDumpWidth) shows a paragraph's run of hex pairs in rows
// of a fixed number of bytes, each row an offset, the pairs and their
// characters (dumpRowText). Rows follow from the run's first pair by
// arithmetic, so switching costs nothing and the store stays as it is; what
// is not a run of pairs is laid out as above.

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
        // A dump row: where its first pair's digits begin (-1 for any other
        // line), and the offset of that byte in its run.
        qsizetype pairs = -1;
        qint64 firstByte = 0;
        bool isDumpRow() const { return pairs >= 0; }
    };

    explicit ReceiveLayout(const ReceiveText &text)
        : m_text(text) {}

    void setColumns(int columns);
    int columns() const { return m_columns; }
    // Bytes a dump row (8, 16 or 32); 0 for the pairs layout.
    void setDumpWidth(int bytes);
    int dumpWidth() const { return m_dumpWidth; }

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
        m_run = {};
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

    // A dump row as shown: "OOOOOOOO  XX XX ...  |cc..|", behind what the
    // row's paragraph begins with (a stamp, "TX ").
    QString dumpRowText(const Line &row) const;
    // The row's bytes.
    QByteArray dumpRowBytes(const Line &row) const;
    // Bytes of the row from its start through pos, rounded to whole pairs
    // (pos inside [row.start, row.end]).
    qsizetype dumpByteAt(const Line &row, qsizetype pos) const;
    // Cell columns of a dump row's parts: where byte k's pair and its
    // character stand.
    struct DumpColumns {
        int prefix = 0; // characters the paragraph's beginning shows
        int pairs = 0;  // column of the first pair
        int chars = 0;  // column of the first character, behind the '|'
        int count = 0;  // bytes in the row
        int pairColumn(int k) const { return pairs + 3 * k + k / 8; }
    };
    DumpColumns dumpColumns(const Line &row) const;
    // [pos, pos + count) as shown, rows ending in "\n": what saving writes.
    QString shownText(qsizetype pos, qsizetype count);

private:
    // A paragraph's run of pairs, where the dump layout applies.
    struct Run {
        qsizetype paragraph = -1;
        qsizetype digits = -1; // first pair's first digit; -1: no run
        qsizetype end = -1;    // behind its last pair, as far as looked
        bool whole = false;    // end is where the run stops
    };
    // The run of the paragraph holding pos, looked at as far as pos and a row
    // beyond; nullptr when the dump layout is off or pos is not in one.
    const Run *runAt(qsizetype pos) const;
    QString dumpPrefix(const Line &row) const;
    Line dumpRow(const Run &run, qsizetype start) const;
    qsizetype skipHexLines(qsizetype s, qsizetype limit) const;
    void remember(qsizetype lineStart) { m_checkpoints.remember(lineStart); }
    // The first count characters of line, copied into m_buffer.
    QStringView shown(const Line &line, qsizetype count) const;

    const ReceiveText &m_text;
    int m_columns = 80;
    int m_dumpWidth = 0;
    mutable Run m_run;
    ReceiveBreakIndex m_checkpoints;
    qsizetype m_indexedTo = 0; // arriving data before this was looked at for indexing
    mutable std::vector<char16_t> m_buffer;
};
