#include "ReceiveArea.h"

#include "ReceiveAreaAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontDatabase>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kMargin = 4;
// Word moves and double-clicks look this far at most, so a megabyte without
// a blank does not stall a key press.
constexpr qsizetype kWordScan = 4096;

enum CharClass { Blank, Word, Other, Break };

CharClass classOf(char16_t c) {
    if (c == u' ' || c == u'\t')
        return Blank;
    if (c == u'\r' || c == u'\n')
        return Break;
    if (QChar(c).isLetterOrNumber() || c == u'_' || QChar::isSurrogate(c))
        return Word;
    return Other;
}

bool isPrintableText(const QString &text) {
    if (text.isEmpty())
        return false;
    for (const char32_t c : text.toUcs4()) {
        if (!QChar::isPrint(c))
            return false;
    }
    return true;
}

QString menuText(const char *text, QKeySequence::StandardKey key) {
    // The same texts as Qt's own text boxes, so their translations apply.
    QString s = QCoreApplication::translate("QWidgetTextControl", text);
    const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
    if (!keys.isEmpty())
        s += u'\t' + keys;
    return s;
}

const QKeySequence::StandardKey kHandledKeys[] = {
    QKeySequence::SelectAll,
    QKeySequence::Copy,
    QKeySequence::Cut,
    QKeySequence::Paste,
    QKeySequence::MoveToNextChar,
    QKeySequence::MoveToPreviousChar,
    QKeySequence::SelectNextChar,
    QKeySequence::SelectPreviousChar,
    QKeySequence::MoveToNextWord,
    QKeySequence::MoveToPreviousWord,
    QKeySequence::SelectNextWord,
    QKeySequence::SelectPreviousWord,
    QKeySequence::MoveToNextLine,
    QKeySequence::MoveToPreviousLine,
    QKeySequence::SelectNextLine,
    QKeySequence::SelectPreviousLine,
    QKeySequence::MoveToNextPage,
    QKeySequence::MoveToPreviousPage,
    QKeySequence::SelectNextPage,
    QKeySequence::SelectPreviousPage,
    QKeySequence::MoveToStartOfLine,
    QKeySequence::MoveToEndOfLine,
    QKeySequence::SelectStartOfLine,
    QKeySequence::SelectEndOfLine,
    QKeySequence::MoveToStartOfDocument,
    QKeySequence::MoveToEndOfDocument,
    QKeySequence::SelectStartOfDocument,
    QKeySequence::SelectEndOfDocument,
    QKeySequence::Delete,
    QKeySequence::Backspace,
    QKeySequence::DeleteStartOfWord,
    QKeySequence::DeleteEndOfWord,
    QKeySequence::InsertParagraphSeparator,
    QKeySequence::InsertLineSeparator,
};
} // namespace

ReceiveArea::ReceiveArea(QWidget *parent)
    : QFrame(parent) {
    installReceiveAreaAccessibility();
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Its own family list, so that a parent's (which takes precedence over a
    // single family) cannot put a proportional face in front.
    fixed.setFamilies({fixed.family()});
    fixed.setStyleHint(QFont::Monospace);
    fixed.setKerning(false);
    setFont(fixed);
    updateMetrics();
}

ReceiveArea::~ReceiveArea() = default;

// ---- text ------------------------------------------------------------------

void ReceiveArea::setText(const QString &text) {
    clear();
    append(text);
}

void ReceiveArea::clear() {
    const qsizetype oldCaret = m_caret;
    const qsizetype oldAnchor = m_anchor;
    const bool hadText = !m_text.isEmpty();
    const QString removed = QAccessible::isActive() ? m_text.toString() : QString();
    m_text.clear();
    m_layout.reset();
    m_caret = m_anchor = m_top = 0;
    m_caretAtLineEnd = false;
    m_wantedColumn = -1;
    invalidateRows();
    update();
    if (hadText) {
        notifyRemoved(0, removed);
        Q_EMIT textChanged();
    }
    notifyCaret(oldCaret, oldAnchor);
}

bool ReceiveArea::touchesView(qsizetype pos) const {
    const std::vector<Line> &r = rows();
    const Line &bottom = r.back();
    return bottom.last || pos <= bottom.next + 2 * (qsizetype(columns()) + 4);
}

void ReceiveArea::append(QStringView text) {
    if (text.isEmpty())
        return;
    const qsizetype pos = m_text.size();
    const bool visible = touchesView(pos);
    m_text.append(text);
    afterAppend(pos, text.size(), visible);
    notifyInserted(pos, text);
    Q_EMIT textChanged();
}

void ReceiveArea::appendLatin1(QByteArrayView latin1) {
    if (latin1.isEmpty())
        return;
    const qsizetype pos = m_text.size();
    const bool visible = touchesView(pos);
    m_text.appendLatin1(latin1);
    afterAppend(pos, latin1.size(), visible);
    if (QAccessible::isActive())
        notifyInserted(pos, QString::fromLatin1(latin1));
    Q_EMIT textChanged();
}

void ReceiveArea::afterAppend(qsizetype pos, qsizetype count, bool wasVisible) {
    m_layout.textInserted(pos, count);
    afterDataChange(pos, m_top);
    // Data landing below the view leaves the painted rows as they are.
    if (wasVisible) {
        invalidateRows();
        update();
    }
}

// A '\n' arriving behind a lone '\r' joins it into one line break: a caret,
// anchor or view that stood behind the '\r' moves behind the pair, where the
// same line now begins.
void ReceiveArea::afterDataChange(qsizetype pos, qsizetype oldTop) {
    if (pos == 0 || pos >= m_text.size() || m_text.at(pos) != u'\n' || m_text.at(pos - 1) != u'\r')
        return;
    const qsizetype oldCaret = m_caret;
    const qsizetype oldAnchor = m_anchor;
    if (m_caret == pos)
        ++m_caret;
    if (m_anchor == pos)
        ++m_anchor;
    if (oldTop == pos) {
        m_top = pos + 1;
        invalidateRows();
        update();
    }
    notifyCaret(oldCaret, oldAnchor);
}

void ReceiveArea::keepTopOnLine(qsizetype changedAt) {
    if (m_top > m_text.size())
        m_top = m_text.size();
    if (changedAt < m_top + 2 * (qsizetype(columns()) + 4))
        m_top = m_layout.lineStartOf(m_top);
}

void ReceiveArea::removeBack(qsizetype count) {
    count = std::clamp<qsizetype>(count, 0, m_text.size());
    if (count == 0)
        return;
    const qsizetype pos = m_text.size() - count;
    const bool visible = touchesView(pos) || m_top > pos;
    const QString removed = QAccessible::isActive() ? m_text.mid(pos, count) : QString();
    const qsizetype oldCaret = m_caret;
    const qsizetype oldAnchor = m_anchor;
    m_text.remove(pos, count);
    m_layout.textRemoved(pos, count);
    m_caret = normalized(std::min(m_caret, pos));
    m_anchor = normalized(std::min(m_anchor, pos));
    keepTopOnLine(pos);
    if (visible) {
        invalidateRows();
        update();
    }
    notifyRemoved(pos, removed);
    Q_EMIT textChanged();
    notifyCaret(oldCaret, oldAnchor);
}

void ReceiveArea::removeFront(qsizetype count) {
    count = std::clamp<qsizetype>(count, 0, m_text.size());
    if (count == 0)
        return;
    const QString removed = QAccessible::isActive() ? m_text.mid(0, count) : QString();
    const qsizetype oldCaret = m_caret;
    const qsizetype oldAnchor = m_anchor;
    m_text.remove(0, count);
    m_layout.textRemoved(0, count);
    m_caret = normalized(std::max<qsizetype>(0, m_caret - count));
    m_anchor = normalized(std::max<qsizetype>(0, m_anchor - count));
    m_top = m_layout.lineStartOf(std::max<qsizetype>(0, m_top - count));
    invalidateRows();
    update();
    notifyRemoved(0, removed);
    Q_EMIT textChanged();
    // Every position moved, though the caret stays on the same character.
    if (oldCaret != 0 || oldAnchor != 0)
        notifyCaret(-1, -1);
}

void ReceiveArea::replace(qsizetype start, qsizetype end, QStringView text) {
    start = normalized(std::clamp<qsizetype>(start, 0, m_text.size()));
    end = normalized(std::clamp<qsizetype>(end, start, m_text.size()));
    const qsizetype oldCaret = m_caret;
    const qsizetype oldAnchor = m_anchor;
    if (end > start) {
        const QString removed =
            QAccessible::isActive() ? m_text.mid(start, end - start) : QString();
        m_text.remove(start, end - start);
        m_layout.textRemoved(start, end - start);
        if (m_top >= end)
            m_top -= end - start;
        else if (m_top > start)
            m_top = start;
        notifyRemoved(start, removed);
    }
    if (!text.isEmpty()) {
        m_text.insert(start, text);
        m_layout.textInserted(start, text.size());
        if (m_top > start)
            m_top += text.size();
        notifyInserted(start, text);
    }
    keepTopOnLine(start);
    m_caret = m_anchor = start + text.size();
    m_caretAtLineEnd = false;
    m_wantedColumn = -1;
    invalidateRows();
    ensureCaretVisible();
    restartBlink();
    update();
    Q_EMIT textChanged();
    notifyCaret(oldCaret, oldAnchor);
}

// ---- caret and selection -------------------------------------------------

qsizetype ReceiveArea::normalized(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, m_text.size());
    if (pos > 0 && pos < m_text.size()) {
        const char16_t before = m_text.at(pos - 1);
        const char16_t after = m_text.at(pos);
        if ((before == u'\r' && after == u'\n') ||
            (QChar::isHighSurrogate(before) && QChar::isLowSurrogate(after)))
            return pos - 1;
    }
    return pos;
}

void ReceiveArea::setCursorPosition(qsizetype pos) {
    moveCaret(pos, false);
}

void ReceiveArea::setSelection(qsizetype anchor, qsizetype caret) {
    moveCaretWithAnchor(anchor, caret);
}

QString ReceiveArea::selectedText() const {
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

void ReceiveArea::selectAll() {
    moveCaretWithAnchor(0, m_text.size(), false);
}

void ReceiveArea::copy() const {
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void ReceiveArea::cut() {
    if (m_readOnly || !hasSelection())
        return;
    copy();
    deleteSelection();
}

void ReceiveArea::paste() {
    if (m_readOnly)
        return;
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        replace(selectionStart(), selectionEnd(), text);
}

void ReceiveArea::deleteSelection() {
    if (!m_readOnly && hasSelection())
        replace(selectionStart(), selectionEnd(), {});
}

void ReceiveArea::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    update();
}

void ReceiveArea::moveCaretWithAnchor(qsizetype anchor, qsizetype caret, bool reveal) {
    const qsizetype oldCaret = m_caret;
    const qsizetype oldAnchor = m_anchor;
    m_anchor = normalized(anchor);
    m_caret = normalized(caret);
    m_caretAtLineEnd = false;
    m_wantedColumn = -1;
    if (reveal)
        ensureCaretVisible();
    restartBlink();
    update();
    notifyCaret(oldCaret, oldAnchor);
}

void ReceiveArea::moveCaret(qsizetype pos, bool keepAnchor, bool atLineEnd, bool keepColumn) {
    const qsizetype oldCaret = m_caret;
    const qsizetype oldAnchor = m_anchor;
    m_caret = normalized(pos);
    if (!keepAnchor)
        m_anchor = m_caret;
    m_caretAtLineEnd = atLineEnd;
    if (!keepColumn)
        m_wantedColumn = -1;
    ensureCaretVisible();
    restartBlink();
    update();
    notifyCaret(oldCaret, oldAnchor);
}

qsizetype ReceiveArea::caretLineStart() const {
    const qsizetype s = m_layout.lineStartOf(m_caret);
    if (m_caretAtLineEnd && s == m_caret && m_caret > 0) {
        const qsizetype previous = m_layout.lineStartOf(m_caret - 1);
        const Line line = m_layout.lineAt(previous);
        if (!line.hardBreak && line.next == m_caret)
            return previous;
    }
    return s;
}

qsizetype ReceiveArea::nextCharPos(qsizetype pos) const {
    if (pos >= m_text.size())
        return m_text.size();
    const char16_t c = m_text.at(pos);
    if (pos + 1 < m_text.size()) {
        const char16_t d = m_text.at(pos + 1);
        if ((c == u'\r' && d == u'\n') || (QChar::isHighSurrogate(c) && QChar::isLowSurrogate(d)))
            return pos + 2;
    }
    return pos + 1;
}

qsizetype ReceiveArea::prevCharPos(qsizetype pos) const {
    if (pos <= 0)
        return 0;
    const char16_t c = m_text.at(pos - 1);
    if (pos >= 2) {
        const char16_t b = m_text.at(pos - 2);
        if ((b == u'\r' && c == u'\n') || (QChar::isHighSurrogate(b) && QChar::isLowSurrogate(c)))
            return pos - 2;
    }
    return pos - 1;
}

qsizetype ReceiveArea::nextWordPos(qsizetype pos) const {
    if (pos >= m_text.size())
        return m_text.size();
    if (classOf(m_text.at(pos)) == Break)
        return nextCharPos(pos);
    const QString window = m_text.mid(pos, kWordScan);
    qsizetype i = 0;
    const CharClass first = classOf(window.at(0).unicode());
    if (first != Blank) {
        while (i < window.size() && classOf(window.at(i).unicode()) == first)
            ++i;
    }
    while (i < window.size() && classOf(window.at(i).unicode()) == Blank)
        ++i;
    return pos + i;
}

qsizetype ReceiveArea::prevWordPos(qsizetype pos) const {
    if (pos <= 0)
        return 0;
    if (classOf(m_text.at(pos - 1)) == Break)
        return prevCharPos(pos);
    const qsizetype from = std::max<qsizetype>(0, pos - kWordScan);
    const QString window = m_text.mid(from, pos - from);
    qsizetype i = window.size();
    while (i > 0 && classOf(window.at(i - 1).unicode()) == Blank)
        --i;
    if (i > 0) {
        const CharClass k = classOf(window.at(i - 1).unicode());
        if (k != Break) {
            while (i > 0 && classOf(window.at(i - 1).unicode()) == k)
                --i;
        }
    }
    return from + i;
}

void ReceiveArea::wordAt(qsizetype pos, qsizetype *start, qsizetype *end) const {
    *start = *end = pos;
    if (m_text.isEmpty())
        return;
    if (pos >= m_text.size() || classOf(m_text.at(pos)) == Break) {
        // A click behind the end of a line: the word before it.
        if (pos == 0)
            return;
        const qsizetype before = prevCharPos(pos);
        if (classOf(m_text.at(before)) == Break)
            return;
        pos = before;
    }
    const CharClass k = classOf(m_text.at(pos));
    const qsizetype from = std::max<qsizetype>(0, pos - kWordScan);
    const qsizetype to = std::min(m_text.size(), pos + kWordScan);
    const QString window = m_text.mid(from, to - from);
    qsizetype a = pos - from;
    qsizetype b = a;
    while (a > 0 && classOf(window.at(a - 1).unicode()) == k)
        --a;
    while (b < window.size() && classOf(window.at(b).unicode()) == k)
        ++b;
    *start = from + a;
    *end = from + b;
}

void ReceiveArea::moveVertically(int lines, bool keepAnchor) {
    const qsizetype s = caretLineStart();
    if (m_wantedColumn < 0)
        m_wantedColumn = m_layout.columnOf(m_layout.lineAt(s), m_caret);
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
    const qsizetype pos = m_layout.positionAtColumn(line, m_wantedColumn);
    moveCaret(pos, keepAnchor, pos == line.next && !line.last && !line.hardBreak, true);
}

// ---- the view ----------------------------------------------------------------

QRect ReceiveArea::textRect() const {
    return contentsRect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

int ReceiveArea::visibleRows() const {
    return std::max(1, textRect().height() / m_lineHeight);
}

void ReceiveArea::updateMetrics() {
    const QFontMetricsF fm(font());
    m_cellWidth = std::max(1.0, fm.horizontalAdvance(QLatin1Char('0')));
    m_lineHeight = std::max(1, int(std::ceil(fm.lineSpacing())));
    m_ascent = fm.ascent();
    const int columns = std::max(1, int((textRect().width() - 1) / m_cellWidth));
    if (columns != m_layout.columns()) {
        m_layout.setColumns(columns);
        m_top = m_layout.lineStartOf(m_top);
    }
    invalidateRows();
    update();
}

const std::vector<ReceiveArea::Line> &ReceiveArea::rows() const {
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
    const size_t shown = std::min(r.size(), size_t(visibleRows()));
    const Line &line = r[shown - 1];
    return line.last ? m_text.size() : line.next;
}

void ReceiveArea::scrollLines(int lines) {
    if (lines < 0) {
        const std::vector<qsizetype> before = m_layout.linesBefore(m_top, -lines);
        if (before.empty())
            return;
        m_top = before.front();
    } else if (lines > 0) {
        // Stop where the last line reaches the bottom row.
        const int shown = visibleRows();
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
    const qsizetype s = m_layout.lineStartOf(pos);
    if (s < m_top) {
        m_top = s;
    } else {
        const int row = rowOf(s);
        if (row >= 0 && row < visibleRows())
            return;
        const std::vector<qsizetype> before = m_layout.linesBefore(s, visibleRows() - 1);
        m_top = before.empty() ? s : before.front();
    }
    invalidateRows();
    update();
}

void ReceiveArea::ensureCaretVisible() {
    const qsizetype s = caretLineStart();
    if (s < m_top) {
        m_top = s;
    } else {
        const int row = rowOf(s);
        if (row >= 0 && row < visibleRows())
            return;
        const std::vector<qsizetype> before = m_layout.linesBefore(s, visibleRows() - 1);
        m_top = before.empty() ? s : before.front();
    }
    invalidateRows();
    update();
}

QRect ReceiveArea::characterRect(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, m_text.size());
    const qsizetype s = pos == m_caret ? caretLineStart() : m_layout.lineStartOf(pos);
    const int row = rowOf(s);
    if (row < 0)
        return {};
    const Line &line = rows()[size_t(row)];
    const int column = m_layout.columnOf(line, pos);
    int width = 1;
    if (pos < line.end) {
        const char16_t c = m_text.at(pos);
        if (c == u'\t')
            width = ReceiveLayout::kTabStop - column % ReceiveLayout::kTabStop;
        else if (QChar::isHighSurrogate(c) && pos + 1 < line.end)
            width = ReceiveLayout::cellWidth(QChar::surrogateToUcs4(c, m_text.at(pos + 1)));
        else
            width = ReceiveLayout::cellWidth(c);
    }
    const QRect tr = textRect();
    const int x = tr.left() + int(std::floor(column * m_cellWidth));
    const int right = tr.left() + int(std::ceil((column + width) * m_cellWidth));
    return QRect(x, tr.top() + row * m_lineHeight, right - x, m_lineHeight);
}

QRect ReceiveArea::cursorRect() const {
    const QRect r = characterRect(m_caret);
    if (r.isNull())
        return {};
    return QRect(std::min(r.x(), textRect().right()), r.y(), 1, r.height());
}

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

std::pair<qsizetype, qsizetype> ReceiveArea::paragraphBounds(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, m_text.size());
    const qsizetype start = m_text.paragraphStart(pos);
    const qsizetype t = m_text.nextTerminator(start);
    return {start, t < m_text.size() ? t + m_text.terminatorLength(t) : t};
}

QSize ReceiveArea::sizeHint() const {
    return {256, 192};
}

QSize ReceiveArea::minimumSizeHint() const {
    return {int(m_cellWidth * 4) + 2 * kMargin + 2 * frameWidth(),
            m_lineHeight + 2 * kMargin + 2 * frameWidth()};
}

// ---- painting ------------------------------------------------------------------

void ReceiveArea::paintLine(QPainter &p, const Line &line, int top) const {
    const QString s = m_text.mid(line.start, line.end - line.start);
    const qsizetype n = s.size();
    std::vector<int> column(size_t(n + 1), 0);
    {
        int col = 0;
        for (qsizetype i = 0; i < n; ++i) {
            column[size_t(i)] = col;
            const char16_t c = s.at(i).unicode();
            if (c == u'\t') {
                col += ReceiveLayout::kTabStop - col % ReceiveLayout::kTabStop;
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
                col += ReceiveLayout::cellWidth(QChar::surrogateToUcs4(c, s.at(i + 1).unicode()));
                column[size_t(i + 1)] = column[size_t(i)];
                ++i;
            } else {
                col += ReceiveLayout::cellWidth(c);
            }
        }
        column[size_t(n)] = col;
    }
    const double left = textRect().left();
    auto xOf = [&](qsizetype i) { return left + column[size_t(i)] * m_cellWidth; };

    const qsizetype selA = std::clamp(selectionStart() - line.start, qsizetype(0), n);
    const qsizetype selB = std::clamp(selectionEnd() - line.start, qsizetype(0), n);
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
        qsizetype units = 1;
        QString glyph;
        QColor color = selected(i) ? selectedColor : textColor;
        if (c == u'\t' || (c >= 0x80 && c < 0xA0)) {
            // nothing to draw
        } else if (c < 0x20 || c == 0x7F) {
            glyph = QChar(c == 0x7F ? char16_t(0x2421) : char16_t(0x2400 + c));
            if (!selected(i))
                color = controlColor;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
            units = 2;
            glyph = s.mid(i, 2);
        } else {
            glyph = QChar(c);
        }
        if (!glyph.isEmpty()) {
            p.setPen(color);
            p.drawText(QPointF(xOf(i), baseline), glyph);
        }
        i += units;
    }
}

void ReceiveArea::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.save();
    p.setClipRect(contentsRect());
    const QRect tr = textRect();
    const std::vector<Line> &r = rows();
    for (size_t i = 0; i < r.size(); ++i) {
        const int top = tr.top() + int(i) * m_lineHeight;
        if (top > contentsRect().bottom())
            break;
        paintLine(p, r[i], top);
    }
    if (hasFocus() && !m_readOnly) {
        const QRect caret = cursorRect();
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
}

// ---- events ------------------------------------------------------------------

void ReceiveArea::resizeEvent(QResizeEvent *e) {
    QFrame::resizeEvent(e);
    updateMetrics();
}

void ReceiveArea::changeEvent(QEvent *e) {
    QFrame::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        updateMetrics();
    else if (e->type() == QEvent::PaletteChange || e->type() == QEvent::EnabledChange)
        update();
}

bool ReceiveArea::event(QEvent *e) {
    if (e->type() == QEvent::ShortcutOverride) {
        auto *ke = static_cast<QKeyEvent *>(e);
        for (const QKeySequence::StandardKey key : kHandledKeys) {
            if (ke->matches(key)) {
                e->accept();
                return true;
            }
        }
        if (isPrintableText(ke->text()) && !(ke->modifiers() & Qt::ControlModifier)) {
            e->accept();
            return true;
        }
    }
    return QFrame::event(e);
}

bool ReceiveArea::handleKey(QKeyEvent *e) {
    const bool editable = !m_readOnly;
    if (e == QKeySequence::SelectAll) {
        selectAll();
    } else if (e == QKeySequence::Copy) {
        copy();
    } else if (e == QKeySequence::Cut) {
        cut();
    } else if (e == QKeySequence::Paste) {
        paste();
    } else if (e == QKeySequence::MoveToNextChar) {
        moveCaret(hasSelection() ? selectionEnd() : nextCharPos(m_caret), false);
    } else if (e == QKeySequence::MoveToPreviousChar) {
        moveCaret(hasSelection() ? selectionStart() : prevCharPos(m_caret), false);
    } else if (e == QKeySequence::SelectNextChar) {
        moveCaret(nextCharPos(m_caret), true);
    } else if (e == QKeySequence::SelectPreviousChar) {
        moveCaret(prevCharPos(m_caret), true);
    } else if (e == QKeySequence::MoveToNextWord) {
        moveCaret(nextWordPos(m_caret), false);
    } else if (e == QKeySequence::MoveToPreviousWord) {
        moveCaret(prevWordPos(m_caret), false);
    } else if (e == QKeySequence::SelectNextWord) {
        moveCaret(nextWordPos(m_caret), true);
    } else if (e == QKeySequence::SelectPreviousWord) {
        moveCaret(prevWordPos(m_caret), true);
    } else if (e == QKeySequence::MoveToNextLine || e == QKeySequence::SelectNextLine) {
        moveVertically(1, e == QKeySequence::SelectNextLine);
    } else if (e == QKeySequence::MoveToPreviousLine || e == QKeySequence::SelectPreviousLine) {
        moveVertically(-1, e == QKeySequence::SelectPreviousLine);
    } else if (e == QKeySequence::MoveToNextPage || e == QKeySequence::SelectNextPage) {
        scrollLines(visibleRows());
        moveVertically(visibleRows(), e == QKeySequence::SelectNextPage);
    } else if (e == QKeySequence::MoveToPreviousPage || e == QKeySequence::SelectPreviousPage) {
        scrollLines(-visibleRows());
        moveVertically(-visibleRows(), e == QKeySequence::SelectPreviousPage);
    } else if (e == QKeySequence::MoveToStartOfLine || e == QKeySequence::SelectStartOfLine) {
        moveCaret(caretLineStart(), e == QKeySequence::SelectStartOfLine);
    } else if (e == QKeySequence::MoveToEndOfLine || e == QKeySequence::SelectEndOfLine) {
        const Line line = m_layout.lineAt(caretLineStart());
        const bool soft = !line.hardBreak && !line.last;
        moveCaret(soft ? line.next : line.end, e == QKeySequence::SelectEndOfLine, soft);
    } else if (e == QKeySequence::MoveToStartOfDocument ||
               e == QKeySequence::SelectStartOfDocument) {
        moveCaret(0, e == QKeySequence::SelectStartOfDocument);
    } else if (e == QKeySequence::MoveToEndOfDocument || e == QKeySequence::SelectEndOfDocument) {
        moveCaret(m_text.size(), e == QKeySequence::SelectEndOfDocument);
    } else if (e == QKeySequence::Delete) {
        if (editable)
            hasSelection() ? deleteSelection() : replace(m_caret, nextCharPos(m_caret), {});
    } else if (e == QKeySequence::Backspace ||
               (e->key() == Qt::Key_Backspace && !(e->modifiers() & ~Qt::ShiftModifier))) {
        if (editable)
            hasSelection() ? deleteSelection() : replace(prevCharPos(m_caret), m_caret, {});
    } else if (e == QKeySequence::DeleteStartOfWord) {
        if (editable)
            hasSelection() ? deleteSelection() : replace(prevWordPos(m_caret), m_caret, {});
    } else if (e == QKeySequence::DeleteEndOfWord) {
        if (editable)
            hasSelection() ? deleteSelection() : replace(m_caret, nextWordPos(m_caret), {});
    } else if (e == QKeySequence::InsertParagraphSeparator ||
               e == QKeySequence::InsertLineSeparator) {
        if (editable)
            replace(selectionStart(), selectionEnd(), u"\n");
    } else if (e->modifiers() == Qt::ControlModifier &&
               (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
        scrollLines(e->key() == Qt::Key_Up ? -1 : 1);
    } else if (editable && isPrintableText(e->text()) && !(e->modifiers() & Qt::ControlModifier)) {
        replace(selectionStart(), selectionEnd(), e->text());
    } else {
        return false;
    }
    return true;
}

void ReceiveArea::keyPressEvent(QKeyEvent *e) {
    if (handleKey(e))
        e->accept();
    else
        QFrame::keyPressEvent(e);
}

void ReceiveArea::inputMethodEvent(QInputMethodEvent *e) {
    if (m_readOnly) {
        e->ignore();
        return;
    }
    if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
        qsizetype start = selectionStart();
        qsizetype end = selectionEnd();
        if (e->replacementLength() > 0 || e->replacementStart() != 0) {
            start = std::clamp<qsizetype>(m_caret + e->replacementStart(), 0, m_text.size());
            end = std::clamp<qsizetype>(start + e->replacementLength(), start, m_text.size());
        }
        replace(start, end, e->commitString());
    }
    m_preedit = e->preeditString();
    update();
    e->accept();
}

QVariant ReceiveArea::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Surrounding text: the caret's paragraph, at most this much on each side.
    constexpr qsizetype kAround = 512;
    const qsizetype from =
        std::max(m_text.paragraphStart(m_caret), std::max<qsizetype>(0, m_caret - kAround));
    const qsizetype to =
        std::min(m_text.nextTerminator(m_caret), std::min(m_text.size(), m_caret + kAround));
    switch (query) {
    case Qt::ImEnabled:
        return !m_readOnly;
    case Qt::ImReadOnly:
        return m_readOnly;
    case Qt::ImCursorRectangle:
        return cursorRect();
    case Qt::ImFont:
        return font();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImMaximumTextLength:
        return {};
    case Qt::ImAbsolutePosition:
        return m_caret;
    case Qt::ImCursorPosition:
        return m_caret - from;
    case Qt::ImAnchorPosition:
        return std::clamp(m_anchor, from, to) - from;
    case Qt::ImSurroundingText:
        return m_text.mid(from, to - from);
    case Qt::ImTextBeforeCursor:
        return m_text.mid(from, m_caret - from);
    case Qt::ImTextAfterCursor:
        return m_text.mid(m_caret, to - m_caret);
    case Qt::ImCurrentSelection:
        return selectedText();
    default:
        return QFrame::inputMethodQuery(query);
    }
}

void ReceiveArea::mousePressEvent(QMouseEvent *e) {
    const QPoint point = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        bool atEnd = false;
        const qsizetype pos = hitTest(point, &atEnd);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (m_lastDoubleClickMs >= 0 &&
            now - m_lastDoubleClickMs < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
            (point - m_doubleClickPos).manhattanLength() < QApplication::startDragDistance()) {
            // Third click: the whole line.
            m_lastDoubleClickMs = -1;
            const Line line = m_layout.lineAt(m_layout.lineStartOf(pos));
            moveCaretWithAnchor(line.start, line.hardBreak || line.last ? line.end : line.next);
            m_dragging = false;
            return;
        }
        moveCaret(pos, e->modifiers() & Qt::ShiftModifier, atEnd);
        m_dragging = true;
        m_lastMousePos = point;
    } else if (e->button() == Qt::MiddleButton && !m_readOnly &&
               QGuiApplication::clipboard()->supportsSelection()) {
        const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
        if (!text.isEmpty()) {
            const qsizetype pos = positionAt(point);
            replace(pos, pos, text);
        }
    }
}

void ReceiveArea::mouseMoveEvent(QMouseEvent *e) {
    if (!m_dragging || !(e->buttons() & Qt::LeftButton))
        return;
    m_lastMousePos = e->position().toPoint();
    const QRect tr = textRect();
    m_dragScrollDirection = m_lastMousePos.y() < tr.top()      ? -1
                            : m_lastMousePos.y() > tr.bottom() ? 1
                                                               : 0;
    if (m_dragScrollDirection != 0 && !m_dragScrollTimer.isActive())
        m_dragScrollTimer.start(50, this);
    else if (m_dragScrollDirection == 0)
        m_dragScrollTimer.stop();
    bool atEnd = false;
    const qsizetype pos = hitTest(m_lastMousePos, &atEnd);
    moveCaret(pos, true, atEnd);
}

void ReceiveArea::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_dragScrollTimer.stop();
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void ReceiveArea::mouseDoubleClickEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint point = e->position().toPoint();
    qsizetype start = 0;
    qsizetype end = 0;
    wordAt(positionAt(point), &start, &end);
    moveCaretWithAnchor(start, end);
    m_dragging = false;
    m_lastDoubleClickMs = QDateTime::currentMSecsSinceEpoch();
    m_doubleClickPos = point;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void ReceiveArea::wheelEvent(QWheelEvent *e) {
    m_wheelRemainder += e->angleDelta().y();
    const int steps = m_wheelRemainder / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRemainder -= steps * QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0)
        scrollLines(-steps * QApplication::wheelScrollLines());
    e->accept();
}

QMenu *ReceiveArea::createStandardContextMenu() {
    auto *menu = new QMenu(this);
    const bool editable = !m_readOnly;
    QAction *a = menu->addAction(menuText("Cu&t", QKeySequence::Cut), this, &ReceiveArea::cut);
    a->setObjectName(QStringLiteral("edit-cut"));
    a->setEnabled(editable && hasSelection());
    a = menu->addAction(menuText("&Copy", QKeySequence::Copy), this, &ReceiveArea::copy);
    a->setObjectName(QStringLiteral("edit-copy"));
    a->setEnabled(hasSelection());
    a = menu->addAction(menuText("&Paste", QKeySequence::Paste), this, &ReceiveArea::paste);
    a->setObjectName(QStringLiteral("edit-paste"));
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    a->setEnabled(editable && clip && clip->hasText() && !clip->text().isEmpty());
    a = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "Delete"), this,
                        &ReceiveArea::deleteSelection);
    a->setObjectName(QStringLiteral("edit-delete"));
    a->setEnabled(editable && hasSelection());
    menu->addSeparator();
    a = menu->addAction(menuText("Select All", QKeySequence::SelectAll), this,
                        &ReceiveArea::selectAll);
    a->setObjectName(QStringLiteral("select-all"));
    a->setEnabled(!m_text.isEmpty());
    return menu;
}

void ReceiveArea::contextMenuEvent(QContextMenuEvent *e) {
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

void ReceiveArea::focusInEvent(QFocusEvent *e) {
    QFrame::focusInEvent(e);
    restartBlink();
    update();
}

void ReceiveArea::focusOutEvent(QFocusEvent *e) {
    QFrame::focusOutEvent(e);
    m_blinkTimer.stop();
    update();
}

void ReceiveArea::restartBlink() {
    m_caretShown = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blinkTimer.start(flash / 2, this);
    else
        m_blinkTimer.stop();
}

void ReceiveArea::timerEvent(QTimerEvent *e) {
    if (e->timerId() == m_blinkTimer.timerId()) {
        m_caretShown = !m_caretShown;
        update(cursorRect().adjusted(-1, 0, 1, 0));
    } else if (e->timerId() == m_dragScrollTimer.timerId()) {
        if (m_dragScrollDirection == 0) {
            m_dragScrollTimer.stop();
            return;
        }
        scrollLines(m_dragScrollDirection);
        bool atEnd = false;
        const qsizetype pos = hitTest(m_lastMousePos, &atEnd);
        const qsizetype oldCaret = m_caret;
        m_caret = normalized(pos);
        m_caretAtLineEnd = atEnd;
        update();
        notifyCaret(oldCaret, m_anchor);
    } else {
        QFrame::timerEvent(e);
    }
}

// ---- notifications ------------------------------------------------------------

void ReceiveArea::notifyCaret(qsizetype oldCaret, qsizetype oldAnchor) {
    const bool caretMoved = oldCaret != m_caret;
    const bool selectionMoved = std::min(oldCaret, oldAnchor) != selectionStart() ||
                                std::max(oldCaret, oldAnchor) != selectionEnd();
    if (!caretMoved && !selectionMoved)
        return;
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    if (QAccessible::isActive()) {
        if (selectionMoved) {
            QAccessibleTextSelectionEvent ev(this, int(selectionStart()), int(selectionEnd()));
            ev.setCursorPosition(int(m_caret));
            QAccessible::updateAccessibility(&ev);
        } else {
            QAccessibleTextCursorEvent ev(this, int(m_caret));
            QAccessible::updateAccessibility(&ev);
        }
    }
    if (caretMoved)
        Q_EMIT cursorPositionChanged();
    if (selectionMoved)
        Q_EMIT selectionChanged();
}

void ReceiveArea::notifyInserted(qsizetype pos, QStringView text) {
    if (!QAccessible::isActive())
        return;
    QAccessibleTextInsertEvent ev(this, int(pos), text.toString());
    QAccessible::updateAccessibility(&ev);
}

void ReceiveArea::notifyRemoved(qsizetype pos, const QString &removed) {
    if (!QAccessible::isActive() || removed.isEmpty())
        return;
    QAccessibleTextRemoveEvent ev(this, int(pos), removed);
    QAccessible::updateAccessibility(&ev);
}
