// What Text1 tells: its signals, the input method and assistive technology.

#include "ReceiveArea.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QInputMethod>

namespace {
// Removals up to this long are told to assistive technology with their text,
// as Qt's text boxes tell them; a longer one (a clear after a flood) is told
// as a replacement, since copying it would stall the window.
constexpr qsizetype kToldRemoval = 64 * 1024;
} // namespace

void ReceiveArea::notifyCaret(qsizetype oldCaret, qsizetype oldAnchor) {
    if (m_accessibleWindow.follow(m_cursor.position(), m_text.size()) && QAccessible::isActive()) {
        // Readers ask the interface for the text of the window's new place.
        QAccessibleTextUpdateEvent ev(this, 0, QString(), QString());
        QAccessible::updateAccessibility(&ev);
    }
    const bool caretMoved = oldCaret != m_cursor.position();
    const bool selectionMoved = std::min(oldCaret, oldAnchor) != selectionStart() ||
                                std::max(oldCaret, oldAnchor) != selectionEnd();
    if (!caretMoved && !selectionMoved)
        return;
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    if (QAccessible::isActive()) {
        if (selectionMoved) {
            QAccessibleTextSelectionEvent ev(this, accessibleOffset(selectionStart()),
                                             accessibleOffset(selectionEnd()));
            ev.setCursorPosition(accessibleOffset(m_cursor.position()));
            QAccessible::updateAccessibility(&ev);
        } else {
            QAccessibleTextCursorEvent ev(this, accessibleOffset(m_cursor.position()));
            QAccessible::updateAccessibility(&ev);
        }
    }
    if (caretMoved)
        Q_EMIT cursorPositionChanged();
    if (selectionMoved)
        Q_EMIT selectionChanged();
}

void ReceiveArea::notifyInserted(qsizetype pos, QStringView text) {
    if (!QAccessible::isActive() || !m_accessibleWindow.contains(pos, m_text.size()))
        return;
    QAccessibleTextInsertEvent ev(this, accessibleOffset(pos), text.toString());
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
    if (count > kToldRemoval || m_accessibleWindow.start() > 0) {
        // Readers ask the interface for the new text.
        QAccessibleTextUpdateEvent ev(this, accessibleOffset(pos), QString(), QString());
        QAccessible::updateAccessibility(&ev);
    } else if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent ev(this, accessibleOffset(pos), removed);
        QAccessible::updateAccessibility(&ev);
    }
}
