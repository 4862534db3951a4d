/*
 * Changes the area's text and keeps the layout, the caret, the top of the view and assistive
 * technology in step with it. A change first reads what it needs of the old state (caret,
 * visibility, text about to go), then alters the store, then the layout, and repaints and notifies
 * last. Appends meet in afterAppend, which also handles a line break completed by the new data.
 * removeFront and removeBack shift the view's top without bringing the caret into view, whereas
 * replace acts as a user's edit and does so.
 */
#include "ReceiveArea.h"

#include "AllocatorTuning.h"
#include "ReceiveAreaAccessible.h"
#include "ReceiveFont.h"
#include "TextBoundaries.h"

#include <QAccessible>
#include <QAction>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Clears of at least this many characters give the freed memory back.
constexpr qsizetype kReleasedClear = 1024 * 1024;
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

    m_followAction = new QAction(tr("跟随新数据(&N)"), this);
    m_followAction->setObjectName(u"follow-new-data"_s);
    m_followAction->setCheckable(true);
    // Switching on shows the end at once instead of waiting for data; switching off leaves the
    // view where it is.
    connect(m_followAction, &QAction::toggled, this, [this](bool on) {
        m_follow.setOn(on);
        if (on)
            revealEnd();
    });
    addContextActions({m_followAction});
}

ReceiveArea::~ReceiveArea() = default;

// Replacing text with other text emits textChanged twice, the first time with the area empty.
void ReceiveArea::setText(const QString &text) {
    clear();
    append(text);
}

void ReceiveArea::clear() {
    const qsizetype oldCaret = m_cursor.position();
    const qsizetype oldAnchor = m_cursor.anchor();
    const qsizetype count = m_text.size();
    // Has to be read while the text is still there; notifyRemoved gets it after the store is
    // empty.
    const QString removed = removalToTell(0, count);
    m_text.clear();
    m_layout.reset();
    // What a flood took goes back to the system, not only to the heap.
    if (count >= kReleasedClear)
        releaseFreeMemory();
    m_cursor.reset();
    m_top = 0;
    m_follow.reset();
    invalidateRows();
    update();
    // Clearing an empty area still resets the caret, the view and following, but reports no change
    // of text.
    if (count > 0) {
        notifyRemoved(0, count, removed);
        Q_EMIT textChanged();
    }
    notifyCaret(oldCaret, oldAnchor);
}

void ReceiveArea::append(QStringView text) {
    if (text.isEmpty())
        return;
    const qsizetype pos = m_text.size();
    // Asked before the store grows, while pos is still the end of the text that the view was laid
    // out for.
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
    // The QString is built only for a listening assistive technology, so a plain burst is spared
    // the conversion.
    if (QAccessible::isActive())
        notifyInserted(pos, QString::fromLatin1(latin1));
    Q_EMIT textChanged();
}

// With "  41 " in the store, bytes 42 43 first cut it to "41" and then make "41 42 43". In an
// empty or blank area the same bytes give "42 43", but 42 alone gives " 42".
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
    // Counted after the front is cut. The text holds something other than spaces here, so the two
    // runs cannot overlap.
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

// The number of characters added is measured by the growth of the store, since it depends on what
// append writes and not on the byte count alone.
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
    // m_top is passed by value, so the comparison uses the top as it was before settleView can
    // move it.
    afterDataChange(pos, m_top);
    // Data landing below the view leaves the painted rows as they are.
    if (wasVisible) {
        invalidateRows();
        scheduleRepaint();
    }
    m_follow.dataArrived();
    scrollBarDataChanged();
}

// Arriving data can complete the character before it (a '\n' behind a lone
// '\r' makes one line break): a caret, anchor or view that stood between the
// halves moves behind the pair, where the same line now begins.
void ReceiveArea::afterDataChange(qsizetype pos, qsizetype oldTop) {
    // When pos begins a character of its own, nothing was joined. With '\r' at 9 and '\n' arriving
    // at 10, the character starts at 9, and a view whose top was 10 goes to 11.
    if (TextBoundaries::characterStart(m_text, pos) == pos)
        return;
    settleView();
    const qsizetype oldCaret = m_cursor.position();
    const qsizetype oldAnchor = m_cursor.anchor();
    m_cursor.pairCompleted(pos);
    if (oldTop == pos) {
        m_top = pos + 1;
        invalidateRows();
        update();
    }
    notifyCaret(oldCaret, oldAnchor);
}

void ReceiveArea::removeBack(qsizetype count) {
    count = std::clamp<qsizetype>(count, 0, m_text.size());
    if (count == 0)
        return;
    // A move to the end that is still pending is carried out first, so that m_top is current when
    // it is compared and corrected below.
    settleView();
    const qsizetype pos = m_text.size() - count;
    // The second test covers a top inside the part that goes: cutting 30 of 100 characters gives
    // pos 70, and a view starting at 80 loses its first line.
    const bool visible = touchesView(pos) || m_top > pos;
    const QString removed = removalToTell(pos, count);
    const qsizetype oldCaret = m_cursor.position();
    const qsizetype oldAnchor = m_cursor.anchor();
    m_text.remove(pos, count);
    m_layout.textRemoved(pos, count);
    m_cursor.textRemoved(pos, count, m_text);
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
    const qsizetype oldCaret = m_cursor.position();
    const qsizetype oldAnchor = m_cursor.anchor();
    m_text.remove(0, count);
    m_layout.textRemoved(0, count);
    m_accessibleWindow.frontRemoved(count);
    m_cursor.textRemoved(0, count, m_text);
    // A top of 500 with 200 characters cut becomes 300, and a top of 100 becomes 0. Lines can
    // break elsewhere once the front is gone, so the result is taken back to a line start.
    m_top = m_layout.lineStartOf(std::max<qsizetype>(0, m_top - count));
    invalidateRows();
    scheduleRepaint();
    notifyRemoved(0, count, removed);
    Q_EMIT textChanged();
    // Every position moved, though the caret stays on the same character.
    if (oldCaret != 0 || oldAnchor != 0)
        notifyCaret(-1, -1);
}

// Positions inside a "\r\n" or surrogate pair go back to its start, so no half is left behind, and
// an end before start makes a plain insertion. The read-only flag is not looked at here; the
// callers in ReceiveAreaAccessible test it first.
void ReceiveArea::replace(qsizetype start, qsizetype end, QStringView text) {
    settleView();
    start = TextBoundaries::characterStart(m_text, std::clamp<qsizetype>(start, 0, m_text.size()));
    end = TextBoundaries::characterStart(m_text, std::clamp<qsizetype>(end, start, m_text.size()));
    const qsizetype oldCaret = m_cursor.position();
    const qsizetype oldAnchor = m_cursor.anchor();
    if (end > start) {
        const QString removed = removalToTell(start, end - start);
        m_text.remove(start, end - start);
        m_layout.textRemoved(start, end - start);
        // For a removal of [100, 150), a top of 400 becomes 350 and a top of 120 becomes 100.
        if (m_top >= end)
            m_top -= end - start;
        else if (m_top > start)
            m_top = start;
        notifyRemoved(start, end - start, removed);
    }
    if (!text.isEmpty()) {
        m_text.insert(start, text);
        m_layout.textInserted(start, text.size());
        // A top equal to start stays, so that text inserted there comes into view and is not
        // pushed above it.
        if (m_top > start)
            m_top += text.size();
        notifyInserted(start, text);
    }
    keepTopOnLine(start);
    m_cursor.moveTo(start + text.size(), false);
    // The cached rows describe the old text and must be dropped before the view is fitted to the
    // caret.
    invalidateRows();
    ensureCaretVisible();
    noteUserMove(true);
    restartBlink();
    update();
    Q_EMIT textChanged();
    notifyCaret(oldCaret, oldAnchor);
}

// Input methods are switched off as well, so that no composition starts in a read-only area.
// Arriving data is still taken.
void ReceiveArea::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    update();
}

void ReceiveArea::addContextActions(const QList<QAction *> &actions) {
    // This alters the action itself, so an action shared with another widget has the narrower
    // context there too.
    for (QAction *action : actions)
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions(actions); // dropped again when one is deleted
}
