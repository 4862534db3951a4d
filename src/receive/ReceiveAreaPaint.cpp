// How Text1 draws its lines, the selection, the caret and a composition.

#include "ReceiveArea.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleHints>

#include <algorithm>

// Works in two passes: column holds the cell at which each unit starts, then highlights, selection
// and text are placed from it. Backgrounds come first, the selection over the highlights, so the
// text stays on top of both.
void ReceiveArea::paintLine(QPainter &p, const Line &line, int top) const {
    if (line.isDumpRow()) {
        paintDumpRow(p, line, top);
        return;
    }
    const QString s = m_text.mid(line.start, line.end - line.start);
    const qsizetype n = s.size();
    // Cell column of each UTF-16 unit; both halves of a pair share one.
    std::vector<int> column(size_t(n + 1), 0);
    std::vector<int> units(size_t(n + 1), 1);
    {
        int col = 0;
        for (qsizetype i = 0; i < n;) {
            // A step takes the current column as input, so cells must be summed from the start of
            // the line and cannot be worked out for a unit on its own.
            const ReceiveLayout::Step step = ReceiveLayout::step(QStringView(s).sliced(i), col);
            for (qsizetype k = 0; k < step.units; ++k)
                column[size_t(i + k)] = col;
            units[size_t(i)] = step.units;
            col += step.cells;
            i += step.units;
        }
        column[size_t(n)] = col;
    }
    const double left = textRect().left();
    // i may equal n: column has n + 1 entries, the last being the column just past the text, which
    // gives the right edge of a range.
    auto xOf = [&](qsizetype i) { return left + column[size_t(i)] * m_cellWidth; };

    for (const auto &[from, to, color] : m_highlights) {
        // Clamping cuts a range to this line. With line.start 100 and n 20, a match over 90 to 105
        // becomes 0 to 5, and one wholly outside collapses to a == b and is skipped.
        const qsizetype a = std::clamp(from - line.start, qsizetype(0), n);
        const qsizetype b = std::clamp(to - line.start, qsizetype(0), n);
        if (a < b)
            p.fillRect(QRectF(xOf(a), top, xOf(b) - xOf(a), m_lineHeight), color);
    }
    const qsizetype selA = std::clamp(selectionStart() - line.start, qsizetype(0), n);
    const qsizetype selB = std::clamp(selectionEnd() - line.start, qsizetype(0), n);
    // A selected line break has no character to colour, so it shows as one extra cell. An empty
    // line selected through its break has selA == selB == 0 and gets just that cell.
    const bool breakSelected = hasSelection() && line.hardBreak && selectionStart() <= line.end &&
                               selectionEnd() > line.end;
    if (selA < selB || breakSelected) {
        const double x0 = xOf(selA);
        const double x1 = xOf(selB) + (breakSelected ? m_cellWidth : 0);
        p.fillRect(QRectF(x0, top, x1 - x0, m_lineHeight), palette().color(QPalette::Highlight));
    }

    const QColor textColor = palette().color(QPalette::Text);
    const QColor selectedColor = palette().color(QPalette::HighlightedText);
    const QColor controlColor = palette().color(QPalette::PlaceholderText);
    const double baseline = top + m_ascent;
    auto selected = [&](qsizetype i) { return i >= selA && i < selB; };
    for (qsizetype i = 0; i < n;) {
        const char16_t c = s.at(i).unicode();
        // Printable ASCII is drawn a run at a time rather than a character at a time. A run also
        // ends where the selection starts or stops, since one drawText call has one pen.
        if (c >= 0x20 && c < 0x7F) {
            qsizetype j = i + 1;
            const bool sel = selected(i);
            while (j < n && s.at(j).unicode() >= 0x20 && s.at(j).unicode() < 0x7F &&
                   selected(j) == sel)
                ++j;
            p.setPen(sel ? selectedColor : textColor);
            p.drawText(QPointF(xOf(i), baseline), s.mid(i, j - i));
            i = j;
            continue;
        }
        const qsizetype length = units[size_t(i)];
        QString glyph;
        QColor color = selected(i) ? selectedColor : textColor;
        if (c == u'\t' || (c >= 0x80 && c < 0xA0)) {
            // nothing to draw
        } else if (c < 0x20 || c == 0x7F) {
            // Unicode has visible pictures for control characters from U+2400 in the same order,
            // so 0x0D becomes U+240D. DEL lies outside that row and has its own at U+2421.
            glyph = QChar(c == 0x7F ? char16_t(0x2421) : char16_t(0x2400 + c));
            if (!selected(i))
                color = controlColor;
        } else {
            glyph = s.mid(i, length);
        }
        if (!glyph.isEmpty()) {
            p.setPen(color);
            p.drawText(QPointF(xOf(i), baseline), glyph);
        }
        i += length;
    }
}

void ReceiveArea::paintEvent(QPaintEvent *) {
    // scheduleRepaint measures the time to the next frame from here.
    m_sincePaint.start();
    m_painting = true;
    settleView();
    m_painting = false;
    QPainter p(this);
    // The saved state lets restore lift the clip before drawFrame, which draws outside
    // contentsRect.
    p.save();
    p.setClipRect(contentsRect());
    const QRect tr = textRect();
    const std::vector<Line> &r = rows();
    m_highlights.clear();
    // Matches are asked for only over the text of the rows shown, from the first row's start to
    // the last row's end.
    if (m_highlighter && !r.empty())
        m_highlights = m_highlighter->matches(m_text, r.front().start, r.back().next);
    for (size_t i = 0; i < r.size(); ++i) {
        const int top = tr.top() + int(i) * m_lineHeight;
        if (top > contentsRect().bottom())
            break;
        paintLine(p, r[i], top);
    }
    if (hasFocus() && !m_readOnly) {
        const QRect caret = cursorRect();
        // While an input method is composing, its text is painted over what follows the caret and
        // takes the caret's place.
        if (!caret.isNull() && !m_preedit.isEmpty()) {
            const QFontMetricsF fm(font());
            const QRectF box(caret.x(), caret.y(), fm.horizontalAdvance(m_preedit) + 1,
                             caret.height());
            p.fillRect(box, palette().color(QPalette::Base));
            QFont underlined = font();
            underlined.setUnderline(true);
            p.setFont(underlined);
            p.setPen(palette().color(QPalette::Text));
            p.drawText(QPointF(caret.x(), caret.y() + m_ascent), m_preedit);
            p.setFont(font());
        } else if (!caret.isNull() && m_caretShown) {
            p.fillRect(caret, palette().color(QPalette::Text));
        }
    }
    p.restore();
    drawFrame(&p);
    updateScrollBar();
}

// The timer runs for half the flash time, so a 1000 ms cycle switches every 500 ms. With a flash
// time of 0 or no focus it stops, leaving m_caretShown true.
void ReceiveArea::restartBlink() {
    m_caretShown = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blinkTimer.start(flash / 2, this);
    else
        m_blinkTimer.stop();
}
