// Text1 in the dump layout: the choice, painting a row, and what a selection
// copies there (ReceiveLayout works out the rows).

#include "ReceiveArea.h"

#include "ReceiveClipboard.h"

#include <QPainter>

#include <algorithm>

void ReceiveArea::setDumpWidth(int bytes) {
    if (bytes == m_layout.dumpWidth())
        return;
    settleView();
    m_layout.setDumpWidth(bytes);
    // Rows start at other positions under the new width, so the top is moved back to the start of
    // the row that now holds it.
    m_top = m_layout.lineStartOf(m_top);
    invalidateRows();
    update();
}

void ReceiveArea::putSelection(QClipboard::Mode mode) const {
    if (m_layout.dumpWidth() == 0) {
        ReceiveClipboard::put(mode, m_text, selectionStart(), selectionEnd());
        return;
    }
    ReceiveText shown;
    shown.append(selectedText());
    ReceiveClipboard::put(mode, shown, 0, shown.size());
}

// Copies whole rows, from the one holding the selection's start to the last one it reaches, even
// if the selection begins or ends inside a row.
QString ReceiveArea::selectedDumpRows() const {
    QString out;
    qsizetype s = m_layout.lineStartOf(selectionStart());
    while (true) {
        const Line line = m_layout.lineAt(s);
        if (line.isDumpRow())
            out += m_layout.dumpRowText(line);
        else
            out += m_text.mid(line.start, line.end - line.start);
        // A row starting exactly at the selection's end is left out. The test of line.next against
        // s ends the loop if a line does not advance. The break comes before the newline is added,
        // so there is none after the last row.
        if (line.last || line.next >= selectionEnd() || line.next <= s)
            break;
        out += u'\n';
        s = line.next;
    }
    return out;
}

// Walks the same rows as selectedDumpRows but takes the bytes themselves, and cuts the first and
// last row to the selection. Lines that are not dump rows add nothing.
QByteArray ReceiveArea::selectedBytes() const {
    QByteArray out;
    if (!hasSelection())
        return out;
    qsizetype s = m_layout.lineStartOf(selectionStart());
    while (true) {
        const Line line = m_layout.lineAt(s);
        if (line.isDumpRow()) {
            const QByteArray bytes = m_layout.dumpRowBytes(line);
            // A byte is selected when a digit of its pair is.
            const qsizetype from = std::max<qsizetype>(0, (selectionStart() - line.pairs + 1) / 3);
            // Byte k has its digits at pairs + 3k and the position after, then a separator. With
            // pairs at 100 and a selection of 102 to 106, from is (2 + 1) / 3 = 1 and to is (6 +
            // 2) / 3 = 2, so byte 1 alone is taken: 102 is a separator and byte 2 starts at 106,
            // which is outside.
            const qsizetype to =
                std::min<qsizetype>(bytes.size(), (selectionEnd() - line.pairs + 2) / 3);
            if (from < to)
                out += bytes.sliced(from, to - from);
        }
        if (line.last || line.next >= selectionEnd() || line.next <= s)
            break;
        s = line.next;
    }
    return out;
}

void ReceiveArea::paintDumpRow(QPainter &p, const Line &row, int top) const {
    const QString s = m_layout.dumpRowText(row);
    const ReceiveLayout::DumpColumns c = m_layout.dumpColumns(row);
    const int cells = int(s.size());
    // What each cell shows a background for: the selection, a highlight.
    std::vector<QColor> back(static_cast<size_t>(cells));
    std::vector<bool> selected(size_t(cells), false);
    // A byte is shown twice, as two digits and as a character, so its three cells are marked
    // together.
    auto markByte = [&](int k, const QColor &color, bool select) {
        for (int col : {c.pairColumn(k), c.pairColumn(k) + 1, c.chars + k}) {
            if (select)
                selected[size_t(col)] = true;
            else
                back[size_t(col)] = color;
        }
    };
    for (const auto &[from, to, color] : m_highlights) {
        for (int k = 0; k < c.count; ++k) {
            const qsizetype digit = row.pairs + 3 * qsizetype(k);
            // True when the range touches either digit; the separator after the pair does not
            // count. Where highlights overlap, the later one in the list overwrites the colour.
            if (digit + 2 > from && digit < to)
                markByte(k, color, false);
        }
    }
    if (hasSelection()) {
        for (int k = 0; k < c.count; ++k) {
            const qsizetype digit = row.pairs + 3 * qsizetype(k);
            if (digit + 2 > selectionStart() && digit < selectionEnd())
                markByte(k, {}, true);
        }
        // The prefix is marked as a whole as soon as the selection covers something between the
        // row's start and its first pair.
        if (selectionStart() < row.pairs && selectionEnd() > row.start)
            std::fill(selected.begin(), selected.begin() + c.prefix, true);
    }
    const double left = textRect().left();
    const QColor highlight = palette().color(QPalette::Highlight);
    for (int col = 0; col < cells; ++col) {
        // The selection wins over a highlight. A cell with neither holds a default QColor, which
        // is invalid and is not filled.
        const QColor fill = selected[size_t(col)] ? highlight : back[size_t(col)];
        if (fill.isValid())
            p.fillRect(QRectF(left + col * m_cellWidth, top, m_cellWidth, m_lineHeight), fill);
    }
    const QColor textColor = palette().color(QPalette::Text);
    const QColor selectedColor = palette().color(QPalette::HighlightedText);
    const double baseline = top + m_ascent;
    for (int col = 0; col < cells;) {
        int next = col + 1;
        // Neighbouring cells of the same state are drawn in one call. Each run starts at its own
        // cell's x, so the text stays lined up with the backgrounds.
        while (next < cells && selected[size_t(next)] == selected[size_t(col)])
            ++next;
        p.setPen(selected[size_t(col)] ? selectedColor : textColor);
        p.drawText(QPointF(left + col * m_cellWidth, baseline), s.mid(col, next - col));
        col = next;
    }
}
