// Text1's keys (through the table of ReceiveAreaKeys), mouse, wheel, input
// method and context menu.

#include "ReceiveArea.h"

#include "ReceiveAreaKeys.h"
#include "ReceiveClipboard.h"
#include "TextBoundaries.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>

namespace {
// Tests whole code points, so a character outside the basic plane is not judged by its surrogate
// halves. One unprintable character, such as a control code, rejects the whole text.
bool isPrintableText(const QString &text) {
    if (text.isEmpty())
        return false;
    for (const char32_t c : text.toUcs4()) {
        if (!QChar::isPrint(c))
            return false;
    }
    return true;
}

// Qt's own text boxes' context: their texts are translated by Qt's catalogue,
// not ours.
constexpr const char *kQtTextControl = "QWidgetTextControl";

// The key is put after a tab, which a menu shows in its shortcut column. It is text alone and
// binds no shortcut to the action.
QString menuText(const char *text, QKeySequence::StandardKey key) {
    // The same texts as Qt's own text boxes, so their translations apply.
    QString s = QCoreApplication::translate(kQtTextControl, text);
    const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
    if (!keys.isEmpty())
        s += u'\t' + keys;
    return s;
}

} // namespace

bool ReceiveArea::event(QEvent *e) {
    if (e->type() == QEvent::ShortcutOverride) {
        auto *ke = static_cast<QKeyEvent *>(e);
        // Accepting the override makes Qt send the key as an ordinary press instead of firing a
        // shortcut bound to it. The test uses the same table as handleKey, so a key the table
        // lists is claimed here and then acted on there. Text typed with Control held is left to
        // shortcuts unless the table has it.
        if (receiveAreaKeyFor(ke) ||
            (isPrintableText(ke->text()) && !(ke->modifiers() & Qt::ControlModifier))) {
            e->accept();
            return true;
        }
    }
    return QFrame::event(e);
}

// The order matters: the platform's bindings are tried first, then the fixed keys, and plain
// typing last. False means the key was not used, and keyPressEvent then hands it to QFrame.
bool ReceiveArea::handleKey(QKeyEvent *e) {
    if (const KeyBinding *binding = receiveAreaKeyFor(e)) {
        perform(binding->action, binding->select);
    } else if (e->key() == Qt::Key_Backspace && !(e->modifiers() & ~Qt::ShiftModifier)) {
        // Shift+Backspace as Backspace, as in Qt's text boxes.
        perform(KeyAction::DeletePreviousChar, false);
    } else if (e->modifiers() == Qt::ControlModifier &&
               (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
        scrollLines(e->key() == Qt::Key_Up ? -1 : 1);
    } else if (!m_readOnly && isPrintableText(e->text()) &&
               !(e->modifiers() & Qt::ControlModifier)) {
        replace(selectionStart(), selectionEnd(), e->text());
    } else {
        return false;
    }
    return true;
}

void ReceiveArea::perform(KeyAction action, bool select) {
    using namespace TextBoundaries;
    const qsizetype caret = m_cursor.position();
    // An edit at the caret, or of the selection when there is one.
    const auto edit = [this](qsizetype start, qsizetype end) {
        // A selection takes the place of the range passed in: with 2 to 5 selected and the caret
        // at 5, Backspace removes 2 to 5 and not just the character before the caret.
        if (m_readOnly)
            return;
        if (hasSelection())
            deleteSelection();
        else
            replace(start, end, {});
    };
    switch (action) {
    case KeyAction::SelectAll:
        selectAll();
        break;
    case KeyAction::Copy:
        copy();
        break;
    case KeyAction::Cut:
        cut();
        break;
    case KeyAction::Paste:
        paste();
        break;
    case KeyAction::NextChar:
        // Without select, an existing selection collapses to its edge instead of the caret taking
        // a step. With 3 to 8 selected, NextChar goes to 8 and PreviousChar to 3, whichever end
        // the caret was on.
        moveCaret(!select && hasSelection() ? selectionEnd() : nextCharacter(m_text, caret),
                  select);
        break;
    case KeyAction::PreviousChar:
        moveCaret(!select && hasSelection() ? selectionStart() : previousCharacter(m_text, caret),
                  select);
        break;
    case KeyAction::NextWord:
        moveCaret(nextWord(m_text, caret), select);
        break;
    case KeyAction::PreviousWord:
        moveCaret(previousWord(m_text, caret), select);
        break;
    case KeyAction::NextLine:
        moveVertically(1, select);
        break;
    case KeyAction::PreviousLine:
        moveVertically(-1, select);
        break;
    case KeyAction::NextPage:
        // The view is scrolled first and the caret then moved by the same number of rows, so that
        // it keeps about the same place on the screen.
        scrollLines(visibleRows());
        moveVertically(visibleRows(), select);
        break;
    case KeyAction::PreviousPage:
        scrollLines(-visibleRows());
        moveVertically(-visibleRows(), select);
        break;
    case KeyAction::LineStart:
        moveCaret(caretLineStart(), select);
        break;
    case KeyAction::LineEnd: {
        const Line line = m_layout.lineAt(caretLineStart());
        // A soft-wrapped line ends where the next one starts, so the caret goes to line.next with
        // the line-end flag set, and caretLineStart still finds this line. On a hard break or the
        // last line it goes to line.end.
        const bool soft = !line.hardBreak && !line.last;
        moveCaret(soft ? line.next : line.end, select, soft);
        break;
    }
    case KeyAction::DocumentStart:
        moveCaret(0, select);
        break;
    case KeyAction::DocumentEnd:
        moveCaret(m_text.size(), select);
        break;
    case KeyAction::DeleteNextChar:
        edit(caret, nextCharacter(m_text, caret));
        break;
    case KeyAction::DeletePreviousChar:
        edit(previousCharacter(m_text, caret), caret);
        break;
    case KeyAction::DeletePreviousWord:
        edit(previousWord(m_text, caret), caret);
        break;
    case KeyAction::DeleteNextWord:
        edit(caret, nextWord(m_text, caret));
        break;
    case KeyAction::InsertLineBreak:
        if (!m_readOnly)
            replace(selectionStart(), selectionEnd(), u"\n");
        break;
    }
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
            // The replacement counts from the caret, not from the selection. With the caret at 10,
            // a start of -3 and a length of 3 replace 7 to 10. Both ends are clamped to the text,
            // and end is never below start. Without a replacement the committed string takes the
            // place of the selection.
            start = std::clamp<qsizetype>(m_cursor.position() + e->replacementStart(), 0,
                                          m_text.size());
            end = std::clamp<qsizetype>(start + e->replacementLength(), start, m_text.size());
        }
        replace(start, end, e->commitString());
    }
    // The preedit string is kept apart from m_text; just the committed string is written into the
    // text. An event with an empty preedit therefore clears what was being composed.
    m_preedit = e->preeditString();
    update();
    e->accept();
}

QVariant ReceiveArea::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Surrounding text: the caret's paragraph, at most this much on each side.
    constexpr qsizetype kAround = 512;
    // The offsets answered below count from this position, except the absolute one, so text and
    // offsets must use the same window. With the caret at 2000 in a paragraph from 100 to 5000,
    // the window is 1488 to 2512 and the cursor is reported at 512.
    const qsizetype from = std::max(m_text.paragraphStart(m_cursor.position()),
                                    std::max<qsizetype>(0, m_cursor.position() - kAround));
    const qsizetype to = std::min(m_text.nextTerminator(m_cursor.position()),
                                  std::min(m_text.size(), m_cursor.position() + kAround));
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
        return m_cursor.position();
    case Qt::ImCursorPosition:
        return m_cursor.position() - from;
    case Qt::ImAnchorPosition:
        // The anchor may lie far outside the window, for example after selecting everything, so it
        // is clamped to stay a valid offset in the surrounding text.
        return std::clamp(m_cursor.anchor(), from, to) - from;
    case Qt::ImSurroundingText:
        return m_text.mid(from, to - from);
    case Qt::ImTextBeforeCursor:
        return m_text.mid(from, m_cursor.position() - from);
    case Qt::ImTextAfterCursor:
        return m_text.mid(m_cursor.position(), to - m_cursor.position());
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
        // Qt reports a third click as an ordinary press, so it is recognised by its time and
        // distance from the last double click. A stored time of -1 means there is none to follow,
        // and resetting it makes the next press a plain click again.
        if (m_lastDoubleClickMs >= 0 &&
            now - m_lastDoubleClickMs < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
            (point - m_doubleClickPos).manhattanLength() < QApplication::startDragDistance()) {
            // Third click: the whole line.
            m_lastDoubleClickMs = -1;
            const Line line = m_layout.lineAt(m_layout.lineStartOf(pos));
            // A hard break is left out of the selection. A soft-wrapped line is taken up to the
            // start of the next one.
            moveCaretWithAnchor(line.start, line.hardBreak || line.last ? line.end : line.next);
            m_dragging = false;
            return;
        }
        moveCaret(pos, e->modifiers() & Qt::ShiftModifier, atEnd);
        m_dragging = true;
        m_lastMousePos = point;
    } else if (e->button() == Qt::MiddleButton && !m_readOnly &&
               QGuiApplication::clipboard()->supportsSelection()) {
        // The platform's selection clipboard is pasted at the point clicked, not over the current
        // selection. The paste limit applies here as well.
        const std::optional<QString> text = pasteText(QClipboard::Selection);
        if (text && !text->isEmpty()) {
            const qsizetype pos = positionAt(point);
            replace(pos, pos, *text);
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
    // A mouse held still outside the area sends no move events, so a timer goes on scrolling. It
    // is started just once, as restarting it on each move would keep putting off its tick.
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
    // Where the platform has a selection clipboard, the finished selection is put there for a
    // middle click to paste.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        putSelection(QClipboard::Selection);
}

void ReceiveArea::mouseDoubleClickEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint point = e->position().toPoint();
    const auto [start, end] = TextBoundaries::wordAt(m_text, positionAt(point));
    moveCaretWithAnchor(start, end);
    m_dragging = false;
    // Time and place are kept for mousePressEvent, which needs them to tell a third click.
    m_lastDoubleClickMs = QDateTime::currentMSecsSinceEpoch();
    m_doubleClickPos = point;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        putSelection(QClipboard::Selection);
}

void ReceiveArea::wheelEvent(QWheelEvent *e) {
    // Fine-grained wheels and touchpads send less than a full step at a time, so the rest is
    // carried over. With 120 to a step, a delta of 80 scrolls nothing, and a second 80 makes 160:
    // one step, with 40 left. The sign is turned because a positive delta means up.
    m_wheelRemainder += e->angleDelta().y();
    const int steps = m_wheelRemainder / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRemainder -= steps * QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0)
        scrollLines(-steps * QApplication::wheelScrollLines());
    e->accept();
}

// The enabled states are worked out once, as the menu is built, so a menu is made anew for each
// request.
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
    // A copy of this program's own is known by its length: producing it for
    // a look would stall the menu.
    const std::optional<qsizetype> held = ReceiveClipboard::heldLength(QClipboard::Clipboard);
    const QMimeData *clip = held ? nullptr : QGuiApplication::clipboard()->mimeData();
    a->setEnabled(editable &&
                  (held ? *held > 0 : clip && clip->hasText() && !clip->text().isEmpty()));
    a = menu->addAction(QCoreApplication::translate(kQtTextControl, "Delete"), this,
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

QMenu *ReceiveArea::createContextMenu() {
    QMenu *menu = createStandardContextMenu();
    menu->addSeparator();
    // Actions added to the widget itself follow the standard ones.
    menu->addActions(actions());
    return menu;
}

void ReceiveArea::contextMenuEvent(QContextMenuEvent *e) {
    QMenu *menu = createContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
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
    // A caret without focus needs no blinking; focusInEvent starts it again through restartBlink.
    m_blinkTimer.stop();
    update();
}

void ReceiveArea::timerEvent(QTimerEvent *e) {
    if (e->timerId() == m_frameTimer.timerId()) {
        // Stopped at its first tick, so one start gives one repaint.
        m_frameTimer.stop();
        update();
    } else if (e->timerId() == m_barTimer.timerId()) {
        updateScrollBar();
    } else if (e->timerId() == m_blinkTimer.timerId()) {
        m_caretShown = !m_caretShown;
        // Repaints the caret's own rectangle, a pixel wider on both sides, instead of the whole
        // area.
        update(cursorRect().adjusted(-1, 0, 1, 0));
    } else if (e->timerId() == m_dragScrollTimer.timerId()) {
        if (m_dragScrollDirection == 0) {
            m_dragScrollTimer.stop();
            return;
        }
        // The view moves first, so that the unchanged mouse position then hits text that has just
        // come into view and the selection grows.
        scrollView(m_dragScrollDirection);
        bool atEnd = false;
        const qsizetype pos = hitTest(m_lastMousePos, &atEnd);
        const qsizetype oldCaret = m_cursor.position();
        // The cursor is moved directly, since moveCaret would also call ensureCaretVisible and
        // restart the blinking on each tick. The anchor is kept, which is why its present value
        // can be given to notifyCaret as the old one.
        m_cursor.moveTo(TextBoundaries::characterStart(m_text, pos), true, atEnd, true);
        noteUserMove(true);
        update();
        notifyCaret(oldCaret, m_cursor.anchor());
    } else {
        QFrame::timerEvent(e);
    }
}
