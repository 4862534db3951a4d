#include "transmit/SendAreaLimit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

SendAreaLimit::SendAreaLimit(QLineEdit *edit, std::function<void(qsizetype chars)> refused,
                             QObject *parent)
    : QObject(parent)
    , m_edit(edit)
    , m_refused(std::move(refused)) {
    // The last guard, for input that comes some other way (an input method).
    edit->setMaxLength(kMaxChars);
    edit->installEventFilter(this);
}

bool SendAreaLimit::admits(qsizetype incomingChars) {
    const qsizetype after = m_edit->text().size() - m_edit->selectedText().size() + incomingChars;
    if (after <= kMaxChars)
        return true;
    m_refused(incomingChars);
    return false;
}

bool SendAreaLimit::admitsClipboard(QClipboard::Mode mode) {
    if (m_heldLength) {
        if (const std::optional<qsizetype> held = m_heldLength(mode))
            return admits(*held);
    }
    return admits(QApplication::clipboard()->text(mode).size());
}

void SendAreaLimit::paste() {
    if (admitsClipboard(QClipboard::Clipboard))
        m_edit->paste();
}

void SendAreaLimit::guardMenu(QMenu *menu) {
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        // Named so from Qt 6.5 on; before, known by its text, translated by
        // Qt's catalogue (a context lupdate leaves to Qt).
        static constexpr const char *qtLineEdit = "QLineEdit";
        const bool isPaste = action->objectName() == u"edit-paste"_s ||
                             action->text().section(u'\t', 0, 0) ==
                                 QCoreApplication::translate(qtLineEdit, "&Paste");
        if (!isPaste)
            continue;
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, &SendAreaLimit::paste);
    }
}

bool SendAreaLimit::eventFilter(QObject *watched, QEvent *event) {
    // Only input events: others come also while the edit is being destroyed.
    const QEvent::Type type = event->type();
    if (watched != m_edit ||
        (type != QEvent::KeyPress && type != QEvent::MouseButtonRelease && type != QEvent::Drop) ||
        m_edit->isReadOnly())
        return QObject::eventFilter(watched, event);
    switch (type) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
            paste();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton &&
            QApplication::clipboard()->supportsSelection() &&
            !admitsClipboard(QClipboard::Selection))
            return true;
        break;
    case QEvent::Drop: {
        const QMimeData *data = static_cast<QDropEvent *>(event)->mimeData();
        if (data && data->hasText() && !admits(data->text().size())) {
            static_cast<QDropEvent *>(event)->ignore();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
