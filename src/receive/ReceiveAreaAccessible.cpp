/*
 * Presents the receive area to assistive technology through Qt's text and editable text
 * interfaces. Two number spaces meet here: clients use int offsets into the accessible window, the
 * area uses qsizetype positions in the whole text, and offsetOf and positionOf convert between
 * them. No text is kept here; each request reads the area as it is at that moment. The before, at
 * and after queries share pieceAt, which works in positions, and edits go through the area's
 * replace unless it is read-only.
 */
#include "ReceiveAreaAccessible.h"

#include "ReceiveArea.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {
// Words and sentences are looked for this far around the offset at most.
constexpr qsizetype kAround = 4096;

// Returning nullptr lets Qt ask its other factories. Qt also tries the names of base classes, so a
// subclass of ReceiveArea gets this interface too. Qt takes over the new object.
QAccessibleInterface *receiveAreaFactory(const QString &className, QObject *object) {
    if (className == QLatin1StringView("ReceiveArea") && object && object->isWidgetType())
        return new ReceiveAreaAccessible(static_cast<ReceiveArea *>(object));
    return nullptr;
}
} // namespace

void installReceiveAreaAccessibility() {
    // The static local runs its initializer once, so each area's constructor may call this and the
    // factory is still registered a single time.
    static const bool installed = [] {
        QAccessible::installFactory(receiveAreaFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

ReceiveAreaAccessible::ReceiveAreaAccessible(ReceiveArea *area)
    : QAccessibleWidget(area, QAccessible::EditableText) {}

ReceiveArea *ReceiveAreaAccessible::area() const {
    return static_cast<ReceiveArea *>(widget());
}

const AccessibleTextWindow &ReceiveAreaAccessible::textWindow() const {
    return area()->accessibleWindow();
}

int ReceiveAreaAccessible::offsetOf(qsizetype pos) const {
    return textWindow().offsetOf(pos, area()->size());
}

qsizetype ReceiveAreaAccessible::positionOf(int offset) const {
    return textWindow().positionOf(offset, area()->size());
}

// The casts matter: the result is a void pointer, and the base subobjects lie at different
// addresses, so returning plain this would hand out the wrong one.
void *ReceiveAreaAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State ReceiveAreaAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.multiLine = true;
    s.selectableText = true;
    s.readOnly = area()->isReadOnly();
    s.editable = !area()->isReadOnly();
    return s;
}

QString ReceiveAreaAccessible::text(QAccessible::Text type) const {
    // The value is the accessible window's part, which can be shorter than the area's text.
    if (type == QAccessible::Value)
        return area()->text(textWindow().start(), textWindow().length(area()->size()));
    return QAccessibleWidget::text(type);
}

void ReceiveAreaAccessible::setText(QAccessible::Text type, const QString &text) {
    if (type != QAccessible::Value || area()->isReadOnly())
        return;
    // Unlike reading the value, setting it covers the whole text, including what lies outside the
    // accessible window.
    area()->replace(0, area()->size(), text);
}

// At most one selection exists, with index 0; another index, or no selection, leaves both offsets
// at 0.
void ReceiveAreaAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !area()->hasSelection())
        return;
    *startOffset = offsetOf(area()->selectionStart());
    *endOffset = offsetOf(area()->selectionEnd());
}

int ReceiveAreaAccessible::selectionCount() const {
    return area()->hasSelection() ? 1 : 0;
}

// The area holds a single selection, so adding one replaces the one before.
void ReceiveAreaAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void ReceiveAreaAccessible::removeSelection(int selectionIndex) {
    // Setting the caret where it already stands gives up the selection without moving the caret.
    if (selectionIndex == 0)
        area()->setCursorPosition(area()->cursorPosition());
}

// The start offset becomes the anchor and the end offset the caret, so a client can select
// backwards by passing the larger one first.
void ReceiveAreaAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0)
        area()->setSelection(positionOf(startOffset), positionOf(endOffset));
}

int ReceiveAreaAccessible::cursorPosition() const {
    return offsetOf(area()->cursorPosition());
}

void ReceiveAreaAccessible::setCursorPosition(int position) {
    area()->setCursorPosition(positionOf(position));
}

QString ReceiveAreaAccessible::text(int startOffset, int endOffset) const {
    const qsizetype start = positionOf(startOffset);
    // A reversed range becomes an empty one instead of a negative count.
    const qsizetype end = std::max(start, positionOf(endOffset));
    return area()->text(start, end - start);
}

// Both the argument and the result are positions in the whole text, despite the parameter's name.
// The result may reach beyond the accessible window; callers convert it back to offsets.
std::pair<qsizetype, qsizetype>
ReceiveAreaAccessible::pieceAt(qsizetype offset, QAccessible::TextBoundaryType type) const {
    const qsizetype size = area()->size();
    switch (type) {
    case QAccessible::CharBoundary:
        return area()->characterBounds(offset);
    case QAccessible::LineBoundary:
        return area()->lineBounds(offset);
    case QAccessible::ParagraphBoundary:
        return area()->paragraphBounds(offset);
    case QAccessible::NoBoundary:
        return {textWindow().start(), textWindow().start() + textWindow().length(size)};
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary:
        break;
    }
    const auto [paragraphStart, paragraphEnd] = area()->paragraphBounds(offset);
    // Bounds the work on an endless line. In a paragraph of [0, 50000) position 10000 gives the
    // range [5904, 14096), and the finder starts at 4096 in it. A word or sentence reaching past
    // that range is cut at its edge.
    const qsizetype from = std::max(paragraphStart, offset - kAround);
    const qsizetype to = std::min(paragraphEnd, offset + kAround);
    const QString window = area()->text(from, to - from);
    QTextBoundaryFinder finder(type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                 : QTextBoundaryFinder::Sentence,
                               window);
    finder.setPosition(offset - from);
    // Stepping back from a position that is already a boundary would give the piece before the one
    // asked for.
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    // The finder reports -1 when it has no boundary to go to; that means the window's start here
    // and its end below.
    const qsizetype start = std::max<qsizetype>(0, finder.position());
    qsizetype end = finder.toNextBoundary();
    if (end < 0)
        end = window.size();
    return {from + start, from + end};
}

QString ReceiveAreaAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const {
    *startOffset = *endOffset = -1;
    const qsizetype count = characterCount();
    // The offset behind the last character is valid for lines and words, as a caret can stand
    // there, but no character begins at it.
    if (offset < 0 || offset > count ||
        (offset == count && boundaryType == QAccessible::CharBoundary))
        return {};
    const auto [start, end] = pieceAt(positionOf(offset), boundaryType);
    *startOffset = offsetOf(start);
    *endOffset = offsetOf(end);
    // Read back through the reported offsets, so that the text and the range given to the client
    // agree.
    return text(*startOffset, *endOffset);
}

QString ReceiveAreaAccessible::textBeforeOffset(int offset,
                                                QAccessible::TextBoundaryType boundaryType,
                                                int *startOffset, int *endOffset) const {
    *startOffset = *endOffset = -1;
    if (offset <= 0 || offset > characterCount())
        return {};
    // At the very end no character begins, so the end itself serves as the start. With 5
    // characters, offset 5 looks at position 4 and gives the last one.
    const qsizetype start = offset == characterCount() && boundaryType == QAccessible::CharBoundary
                                ? positionOf(offset)
                                : pieceAt(positionOf(offset), boundaryType).first;
    // Nothing before the accessible window is offered, even when the area holds more text there.
    if (start <= textWindow().start())
        return {};
    return textAtOffset(offsetOf(pieceAt(start - 1, boundaryType).first), boundaryType, startOffset,
                        endOffset);
}

QString ReceiveAreaAccessible::textAfterOffset(int offset,
                                               QAccessible::TextBoundaryType boundaryType,
                                               int *startOffset, int *endOffset) const {
    *startOffset = *endOffset = -1;
    if (offset < 0 || offset >= characterCount())
        return {};
    // A piece's end is where the next begins. For "ab\ncd" shown whole, offset 1 is in line [0,
    // 3), so the line after is read at 3 and gives "cd".
    const qsizetype end = pieceAt(positionOf(offset), boundaryType).second;
    if (end >= positionOf(characterCount()))
        return {};
    return textAtOffset(offsetOf(end), boundaryType, startOffset, endOffset);
}

int ReceiveAreaAccessible::characterCount() const {
    return int(textWindow().length(area()->size()));
}

QRect ReceiveAreaAccessible::characterRect(int offset) const {
    const QRect r = area()->characterRect(positionOf(offset));
    // Out of view there is no rectangle; mapping the empty one would turn it into a real place on
    // the screen.
    if (r.isNull())
        return {};
    return QRect(area()->mapToGlobal(r.topLeft()), r.size());
}

int ReceiveAreaAccessible::offsetAtPoint(const QPoint &point) const {
    const QPoint local = area()->mapFromGlobal(point);
    if (!area()->rect().contains(local))
        return -1;
    return offsetOf(area()->positionAt(local));
}

// The start is brought into view last, so it wins when the range is too large to be shown whole.
void ReceiveAreaAccessible::scrollToSubstring(int startIndex, int endIndex) {
    area()->ensureVisible(positionOf(endIndex));
    area()->ensureVisible(positionOf(startIndex));
}

// The range reported spans the whole accessible window, which tells the client that no offset in
// it differs from another.
QString ReceiveAreaAccessible::attributes(int offset, int *startOffset, int *endOffset) const {
    // One font and colour throughout.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void ReceiveAreaAccessible::deleteText(int startOffset, int endOffset) {
    if (!area()->isReadOnly())
        area()->replace(positionOf(startOffset), positionOf(endOffset), {});
}

// The same position as start and end makes an empty range, so nothing is removed. As with the
// other edits here, the caret ends up behind the new text.
void ReceiveAreaAccessible::insertText(int offset, const QString &text) {
    if (!area()->isReadOnly())
        area()->replace(positionOf(offset), positionOf(offset), text);
}

void ReceiveAreaAccessible::replaceText(int startOffset, int endOffset, const QString &text) {
    if (!area()->isReadOnly())
        area()->replace(positionOf(startOffset), positionOf(endOffset), text);
}
