#include "ReceiveArea.h"

#include "ReceiveAreaAccessible.h"
#include "ReceiveFont.h"
#include "ReceiveSelectionMimeData.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMimeData>
#include <QScreen>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
constexpr int kMargin = 4;
// Removals up to this long are told to assistive technology with their text,
// as Qt's text boxes tell them; a longer one (a clear after a flood) is told
// as a replacement, since copying it would stall the window.
constexpr qsizetype kToldRemoval = 64 * 1024;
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
    setFont(receiveAreaFont());
    updateMetrics();

    m_followAction = new QAction(u"跟随新数据"_s, this);
    m_followAction->setObjectName(u"follow-new-data"_s);
    m_followAction->setCheckable(true);
    connect(m_followAction, &QAction::toggled, this, [this](bool on) {
        if (!on)
            return;
        m_followEnd = true;
        revealEnd();
    });
    addContextActions({m_followAction});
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
    const qsizetype count = m_text.size();
    const QString removed = removalToTell(0, count);
    m_text.clear();
    m_layout.reset();
    m_caret = m_anchor = m_top = 0;
    m_revealPending = false;
    m_caretAtLineEnd = false;
    m_wantedColumn = -1;
    m_followEnd = true;
    invalidateRows();
    update();
    if (count > 0) {
        notifyRemoved(0, count, removed);
        Q_EMIT textChanged();
    }
    notifyCaret(oldCaret, oldAnchor);
}

bool ReceiveArea::touchesView(qsizetype pos) const {
    const std::vector<Line> &r = rows();
    const Line &bottom = r.back();
    return bottom.last || pos <= bottom.next + m_layout.reach();
}

void ReceiveArea::append(QStringView text) {
    if (text.isEmpty())
        return;
    const qsizetype pos = m_text.size();
    const bool visible = followsNewData() || touchesView(pos);
    m_text.append(text);
    afterAppend(pos, text.size(), visible);
    notifyInserted(pos, text);
    Q_EMIT textChanged();
}

void ReceiveArea::appendLatin1(QByteArrayView latin1) {
    if (latin1.isEmpty())
        return;
    const qsizetype pos = m_text.size();
    const bool visible = followsNewData() || touchesView(pos);
    m_text.appendLatin1(latin1);
    afterAppend(pos, latin1.size(), visible);
    if (QAccessible::isActive())
        notifyInserted(pos, QString::fromLatin1(latin1));
    Q_EMIT textChanged();
}

void ReceiveArea::appendHex(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    // The rule goes byte by byte; after the first byte both trims find
    // nothing, so the burst is appended at once.
    const qsizetype leading = m_text.leadingSpaces();
    if (leading == m_text.size()) {
        // Nothing but spaces: the first pair stands behind one space, and the
        // second pair's trim takes that space away again.
        removeFront(leading);
        appendHexBytes(bytes, bytes.size() == 1);
        return;
    }
    removeFront(leading);
    removeBack(m_text.trailingSpaces());
    appendHexBytes(bytes, true);
}

void ReceiveArea::appendHexBytes(QByteArrayView bytes, bool withLeadingBlank) {
    appendToStore([&] { m_text.appendHex(bytes, withLeadingBlank); });
}

void ReceiveArea::appendFrameLine(const ReceiveText::FrameLine &line, QByteArrayView bytes) {
    if (!bytes.isEmpty())
        appendToStore([&] { m_text.appendFrameLine(line, bytes); });
}

void ReceiveArea::extendFrameLine(QByteArrayView bytes) {
    if (!bytes.isEmpty())
        appendToStore([&] { m_text.extendFrameLine(bytes); });
}

void ReceiveArea::appendToStore(const std::function<void()> &append) {
    const qsizetype pos = m_text.size();
    const bool visible = followsNewData() || touchesView(pos);
    append();
    const qsizetype count = m_text.size() - pos;
    afterAppend(pos, count, visible);
    if (QAccessible::isActive())
        notifyInserted(pos, m_text.mid(pos, count));
    Q_EMIT textChanged();
}

void ReceiveArea::afterAppend(qsizetype pos, qsizetype count, bool wasVisible) {
    m_layout.textInserted(pos, count);
    afterDataChange(pos, m_top);
    // Data landing below the view leaves the painted rows as they are.
    if (wasVisible) {
        invalidateRows();
        scheduleRepaint();
    }
    if (followsNewData())
        m_revealPending = true;
}

void ReceiveArea::settleView() {
    if (!m_revealPending)
        return;
    m_revealPending = false;
    if (followsNewData())
        revealEnd();
}

qsizetype ReceiveArea::firstVisiblePosition() const {
    const_cast<ReceiveArea *>(this)->settleView();
    return m_top;
}

int ReceiveArea::frameMs() const {
    const QScreen *s = screen();
    const double hz = s ? s->refreshRate() : 60.0;
    return std::clamp(int(std::lround(1000.0 / std::max(1.0, hz))), 4, 50);
}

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

// Arriving data can complete the character before it (a '\n' behind a lone
// '\r' makes one line break): a caret, anchor or view that stood between the
// halves moves behind the pair, where the same line now begins.
void ReceiveArea::afterDataChange(qsizetype pos, qsizetype oldTop) {
    if (m_text.characterStart(pos) == pos)
        return;
    settleView();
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
    settleView();
    if (m_top > m_text.size())
        m_top = m_text.size();
    if (changedAt < m_top + m_layout.reach())
        m_top = m_layout.lineStartOf(m_top);
}

void ReceiveArea::removeBack(qsizetype count) {
    count = std::clamp<qsizetype>(count, 0, m_text.size());
    if (count == 0)
        return;
    settleView();
    const qsizetype pos = m_text.size() - count;
    const bool visible = touchesView(pos) || m_top > pos;
    const QString removed = removalToTell(pos, count);
    const qsizetype oldCaret = m_caret;
    const qsizetype oldAnchor = m_anchor;
    m_text.remove(pos, count);
    m_layout.textRemoved(pos, count);
    m_caret = m_text.characterStart(std::min(m_caret, pos));
    m_anchor = m_text.characterStart(std::min(m_anchor, pos));
    keepTopOnLine(pos);
    if (visible) {
        invalidateRows();
        scheduleRepaint();
    }
    notifyRemoved(pos, count, removed);
    Q_EMIT textChanged();
    notifyCaret(oldCaret, oldAnchor);
}

void ReceiveArea::removeFront(qsizetype count) {
    count = std::clamp<qsizetype>(count, 0, m_text.size());
    if (count == 0)
        return;
    settleView();
    const QString removed = removalToTell(0, count);
    const qsizetype oldCaret = m_caret;
    const qsizetype oldAnchor = m_anchor;
    m_text.remove(0, count);
    m_layout.textRemoved(0, count);
    m_caret = m_text.characterStart(std::max<qsizetype>(0, m_caret - count));
    m_anchor = m_text.characterStart(std::max<qsizetype>(0, m_anchor - count));
    m_top = m_layout.lineStartOf(std::max<qsizetype>(0, m_top - count));
    invalidateRows();
    scheduleRepaint();
    notifyRemoved(0, count, removed);
    Q_EMIT textChanged();
    // Every position moved, though the caret stays on the same character.
    if (oldCaret != 0 || oldAnchor != 0)
        notifyCaret(-1, -1);
}

void ReceiveArea::replace(qsizetype start, qsizetype end, QStringView text) {
    settleView();
    start = m_text.characterStart(std::clamp<qsizetype>(start, 0, m_text.size()));
    end = m_text.characterStart(std::clamp<qsizetype>(end, start, m_text.size()));
    const qsizetype oldCaret = m_caret;
    const qsizetype oldAnchor = m_anchor;
    if (end > start) {
        const QString removed = removalToTell(start, end - start);
        m_text.remove(start, end - start);
        m_layout.textRemoved(start, end - start);
        if (m_top >= end)
            m_top -= end - start;
        else if (m_top > start)
            m_top = start;
        notifyRemoved(start, end - start, removed);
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
    noteUserMove(true);
    restartBlink();
    update();
    Q_EMIT textChanged();
    notifyCaret(oldCaret, oldAnchor);
}

// ---- caret and selection -------------------------------------------------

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

QMimeData *ReceiveArea::selectionMimeData() const {
    return new ReceiveSelectionMimeData(m_text, selectionStart(), selectionEnd());
}

void ReceiveArea::copy() const {
    if (hasSelection())
        QGuiApplication::clipboard()->setMimeData(selectionMimeData());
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
    m_anchor = m_text.characterStart(anchor);
    m_caret = m_text.characterStart(caret);
    m_caretAtLineEnd = false;
    m_wantedColumn = -1;
    if (reveal)
        ensureCaretVisible();
    noteUserMove(true);
    restartBlink();
    update();
    notifyCaret(oldCaret, oldAnchor);
}

void ReceiveArea::moveCaret(qsizetype pos, bool keepAnchor, bool atLineEnd, bool keepColumn) {
    const qsizetype oldCaret = m_caret;
    const qsizetype oldAnchor = m_anchor;
    m_caret = m_text.characterStart(pos);
    if (!keepAnchor)
        m_anchor = m_caret;
    m_caretAtLineEnd = atLineEnd;
    if (!keepColumn)
        m_wantedColumn = -1;
    ensureCaretVisible();
    noteUserMove(true);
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
    settleView();
    const int columns = std::max(1, int((textRect().width() - 1) / m_cellWidth));
    if (columns != m_layout.columns()) {
        m_layout.setColumns(columns);
        m_top = m_layout.lineStartOf(m_top);
    }
    invalidateRows();
    update();
    if (m_followAction && followsNewData())
        revealEnd();
}

const std::vector<ReceiveArea::Line> &ReceiveArea::rows() const {
    if (m_revealPending)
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
    return m_followAction->isChecked() && m_followEnd;
}

bool ReceiveArea::endInView() const {
    const std::vector<Line> &r = rows();
    return r[std::min(r.size(), size_t(visibleRows())) - 1].last;
}

void ReceiveArea::noteUserMove(bool caretMoved) {
    m_followEnd = endInView() && (!caretMoved || m_caret == m_text.size());
}

void ReceiveArea::addContextActions(const QList<QAction *> &actions) {
    for (QAction *action : actions)
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions(actions); // dropped again when one is deleted
}

void ReceiveArea::ensureCaretVisible() {
    revealLine(caretLineStart());
}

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
    const qsizetype s = pos == m_caret ? caretLineStart() : m_layout.lineStartOf(pos);
    const int row = rowOf(s);
    if (row < 0)
        return {};
    const Line &line = rows()[size_t(row)];
    const int column = m_layout.columnOf(line, pos);
    int width = 1;
    if (pos < line.end)
        width = ReceiveLayout::step(m_text.mid(pos, std::min<qsizetype>(2, line.end - pos)), column)
                    .cells;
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

std::pair<qsizetype, qsizetype> ReceiveArea::characterBounds(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, m_text.size());
    return {pos, m_text.nextCharacter(pos)};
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

QString ReceiveArea::removalToTell(qsizetype pos, qsizetype count) const {
    if (!QAccessible::isActive() || count > kToldRemoval)
        return {};
    return m_text.mid(pos, count);
}

void ReceiveArea::notifyRemoved(qsizetype pos, qsizetype count, const QString &removed) {
    if (!QAccessible::isActive() || count <= 0)
        return;
    if (count > kToldRemoval) {
        // Readers ask the interface for the new text.
        QAccessibleTextUpdateEvent ev(this, int(pos), QString(), QString());
        QAccessible::updateAccessibility(&ev);
    } else if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent ev(this, int(pos), removed);
        QAccessible::updateAccessibility(&ev);
    }
}
