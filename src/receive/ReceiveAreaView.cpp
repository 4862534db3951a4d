// Text1's view: the lines shown, scrolling, following new data, geometry.

#include "ReceiveArea.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kMargin = 4;
} // namespace

// Tells whether a change at pos can matter to the rows shown. When the bottom row is the text's
// last line any position counts; otherwise those up to reach() past the bottom row do, including
// all above the view.
bool ReceiveArea::touchesView(qsizetype pos) const {
    const std::vector<Line> &r = rows();
    const Line &bottom = r.back();
    return bottom.last || pos <= bottom.next + m_layout.reach();
}

// Carries out a reveal of the end that was put off until the view is needed. Code that reads or
// moves m_top calls this first. revealEnd comes back here through revealLine, so takeReveal must
// hand out a pending reveal only once.
void ReceiveArea::settleView() {
    if (m_follow.takeReveal())
        revealEnd();
}

qsizetype ReceiveArea::firstVisiblePosition() const {
    const_cast<ReceiveArea *>(this)->settleView();
    return m_top;
}

// Length of a screen frame in milliseconds: 60 Hz gives 17. The result is held to 4 to 50, so an
// odd refresh rate can neither flood nor stall the repaints.
int ReceiveArea::frameMs() const {
    const QScreen *s = screen();
    const double hz = s ? s->refreshRate() : 60.0;
    return std::clamp(int(std::lround(1000.0 / std::max(1.0, hz))), 4, 50);
}

// Limits repaints to one a frame. With a 17 ms frame and 5 ms since the last paint, the timer
// waits the other 12; before any paint a full frame counts as passed. A running timer already
// covers this request.
void ReceiveArea::scheduleRepaint() {
    if (m_frameTimer.isActive())
        return;
    const int frame = frameMs();
    const qint64 since = m_sincePaint.isValid() ? m_sincePaint.elapsed() : frame;
    if (since >= frame)
        update();
    else
        m_frameTimer.start(int(frame - since), Qt::PreciseTimer, this);
}

// m_top must stay within the text and on a line start. It is clamped first because the text may
// have shrunk, then moved back to its line's start if the change was near enough to alter the
// wrapping there.
void ReceiveArea::keepTopOnLine(qsizetype changedAt) {
    settleView();
    if (m_top > m_text.size())
        m_top = m_text.size();
    if (changedAt < m_top + m_layout.reach())
        m_top = m_layout.lineStartOf(m_top);
}

QRect ReceiveArea::textRect() const {
    return contentsRect().adjusted(kMargin, kMargin, -kMargin - scrollBarWidth(), -kMargin);
}

int ReceiveArea::visibleRows() const {
    return std::max(1, textRect().height() / m_lineHeight);
}

void ReceiveArea::updateMetrics() {
    const QFontMetricsF fm(font());
    m_cellWidth = std::max(1.0, fm.horizontalAdvance(QLatin1Char('0')));
    m_lineHeight = std::max(1, int(std::ceil(fm.lineSpacing())));
    m_ascent = fm.ascent();
    settleView();
    const int columns = std::max(1, int((textRect().width() - 1) / m_cellWidth));
    if (columns != m_layout.columns()) {
        m_layout.setColumns(columns);
        // Lines wrap elsewhere at the new width, so the old m_top may now be in the middle of one.
        m_top = m_layout.lineStartOf(m_top);
    }
    invalidateRows();
    update();
    if (m_follow.follows())
        revealEnd();
}

// Builds the rows from m_top on first need and keeps them until invalidateRows. It asks for one
// row more than fits whole, so a partly visible bottom row is drawn too. There is at least one
// row, which callers rely on when they use back() unchecked.
const std::vector<ReceiveArea::Line> &ReceiveArea::rows() const {
    // A due reveal may move m_top, so it is settled before the kept rows are trusted.
    if (m_follow.revealDue())
        const_cast<ReceiveArea *>(this)->settleView();
    if (m_rowsValid)
        return m_rows;
    m_rows.clear();
    const int count = visibleRows() + 1;
    qsizetype s = m_top;
    for (int i = 0; i < count; ++i) {
        const Line line = m_layout.lineAt(s);
        m_rows.push_back(line);
        if (line.last)
            break;
        s = line.next;
    }
    m_rowsValid = true;
    return m_rows;
}

int ReceiveArea::rowOf(qsizetype lineStart) const {
    const std::vector<Line> &r = rows();
    for (size_t i = 0; i < r.size(); ++i) {
        if (r[i].start == lineStart)
            return int(i);
    }
    return -1;
}

qsizetype ReceiveArea::lastVisiblePosition() const {
    const std::vector<Line> &r = rows();
    // The extra, partly visible row does not count as shown.
    const size_t shown = std::min(r.size(), size_t(visibleRows()));
    const Line &line = r[shown - 1];
    return line.last ? m_text.size() : line.next;
}

void ReceiveArea::scrollLines(int lines) {
    scrollView(lines);
    noteUserMove(false);
}

void ReceiveArea::scrollView(int lines) {
    settleView();
    if (lines < 0) {
        const std::vector<qsizetype> before = m_layout.linesBefore(m_top, -lines);
        if (before.empty())
            return;
        m_top = before.front();
    } else if (lines > 0) {
        // Stop where the last line reaches the bottom row.
        const int shown = visibleRows();
        // Collects the line starts from m_top down, far enough to see whether the end comes first.
        // With 10 rows, a scroll by 5 and 12 lines left, starts holds 12 and the index becomes
        // min(5, 12 - 10) = 2, which puts the last line on the bottom row.
        std::vector<qsizetype> starts{m_top};
        qsizetype s = m_top;
        bool reachedEnd = false;
        while (qsizetype(starts.size()) < qsizetype(lines) + shown) {
            const Line line = m_layout.lineAt(s);
            if (line.last) {
                reachedEnd = true;
                break;
            }
            s = line.next;
            starts.push_back(s);
        }
        qsizetype index = lines;
        if (reachedEnd)
            index = std::min<qsizetype>(lines,
                                        std::max<qsizetype>(0, qsizetype(starts.size()) - shown));
        if (starts[size_t(index)] == m_top)
            return;
        m_top = starts[size_t(index)];
    } else {
        return;
    }
    invalidateRows();
    update();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void ReceiveArea::ensureVisible(qsizetype pos) {
    revealLine(m_layout.lineStartOf(pos));
    noteUserMove(false);
}

void ReceiveArea::revealEnd() {
    revealLine(m_layout.lineStartOf(m_text.size()));
}

bool ReceiveArea::followsNewData() const {
    return m_follow.follows();
}

// Looks at the last row that fits whole, not at the partly visible one after it.
bool ReceiveArea::endInView() const {
    const std::vector<Line> &r = rows();
    return r[std::min(r.size(), size_t(visibleRows())) - 1].last;
}

// Call this after the view or caret has moved: endInView and the cursor are read here as they are
// now.
void ReceiveArea::noteUserMove(bool caretMoved) {
    m_follow.userMoved(endInView(), caretMoved, m_cursor.position() == m_text.size());
}

// Scrolls no further than needed. A line above the view becomes the top row; one below it lands on
// the last whole row, as with 10 rows the view then starts 9 lines before it. A line only partly
// visible counts as below.
void ReceiveArea::revealLine(qsizetype lineStart) {
    settleView();
    if (lineStart < m_top) {
        m_top = lineStart;
    } else {
        const int row = rowOf(lineStart);
        if (row >= 0 && row < visibleRows())
            return;
        const std::vector<qsizetype> before = m_layout.linesBefore(lineStart, visibleRows() - 1);
        m_top = before.empty() ? lineStart : before.front();
    }
    invalidateRows();
    if (!m_painting) // a paint settling the view draws it already
        update();
}

QRect ReceiveArea::characterRect(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, m_text.size());
    // A position where a line wraps is both the end of one row and the start of the next. For the
    // caret, caretLineStart settles which row is meant.
    const qsizetype s = pos == m_cursor.position() ? caretLineStart() : m_layout.lineStartOf(pos);
    const int row = rowOf(s);
    if (row < 0)
        return {};
    const Line &line = rows()[size_t(row)];
    const int column = m_layout.columnOf(line, pos);
    int width = 1;
    // Two units are enough to hold a surrogate pair. At the line's end there is no character, and
    // the width stays one cell.
    if (pos < line.end)
        width = ReceiveLayout::step(m_text.mid(pos, std::min<qsizetype>(2, line.end - pos)), column)
                    .cells;
    const QRect tr = textRect();
    // Cell widths can be fractional, so the left edge rounds down and the right edge up to cover
    // the whole cell: with 7.5 pixels a cell, column 1 spans 7 to 15.
    const int x = tr.left() + int(std::floor(column * m_cellWidth));
    const int right = tr.left() + int(std::ceil((column + width) * m_cellWidth));
    return QRect(x, tr.top() + row * m_lineHeight, right - x, m_lineHeight);
}

QRect ReceiveArea::cursorRect() const {
    const QRect r = characterRect(m_cursor.position());
    if (r.isNull())
        return {};
    // A caret after a full line would fall beyond the text area, so it is held at the right edge.
    return QRect(std::min(r.x(), textRect().right()), r.y(), 1, r.height());
}

// Points above or below the rows go to the first or last row. atLineEnd is set when the position
// found is also the start of the next wrapped row, so the caller can keep the caret on the row
// that was clicked.
qsizetype ReceiveArea::hitTest(const QPoint &point, bool *atLineEnd) const {
    const std::vector<Line> &r = rows();
    const QRect tr = textRect();
    int row = int(std::floor(double(point.y() - tr.top()) / m_lineHeight));
    row = std::clamp(row, 0, int(r.size()) - 1);
    const Line &line = r[size_t(row)];
    const double column = std::max(0.0, (point.x() - tr.left()) / m_cellWidth);
    const qsizetype pos = m_layout.positionAtColumn(line, column);
    *atLineEnd = pos == line.next && !line.last && !line.hardBreak;
    return pos;
}

qsizetype ReceiveArea::positionAt(const QPoint &point) const {
    bool atEnd = false;
    return hitTest(point, &atEnd);
}

std::pair<qsizetype, qsizetype> ReceiveArea::lineBounds(qsizetype pos) const {
    const Line line = m_layout.lineAt(m_layout.lineStartOf(pos));
    return {line.start, line.last ? m_text.size() : line.next};
}

QSize ReceiveArea::sizeHint() const {
    return {256, 192};
}

QSize ReceiveArea::minimumSizeHint() const {
    return {int(m_cellWidth * 4) + 2 * kMargin + 2 * frameWidth(),
            m_lineHeight + 2 * kMargin + 2 * frameWidth()};
}

void ReceiveArea::resizeEvent(QResizeEvent *e) {
    QFrame::resizeEvent(e);
    // The bar is placed first because updateMetrics takes its width off the space for columns.
    placeScrollBar();
    updateMetrics();
}

void ReceiveArea::changeEvent(QEvent *e) {
    QFrame::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        updateMetrics();
    else if (e->type() == QEvent::PaletteChange || e->type() == QEvent::EnabledChange)
        update();
}
