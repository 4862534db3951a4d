/*
 * Answers the lamp's tooltip event itself with freshly made text, then renews that text on a timer
 * until the tooltip is gone or replaced.
 */
#include "window/LampToolTip.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

LampToolTip::LampToolTip(QWidget *lamp, std::function<QString()> text)
    : QObject(lamp)
    , m_lamp(lamp)
    , m_text(std::move(text)) {
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &LampToolTip::refresh);
    lamp->installEventFilter(this);
}

bool LampToolTip::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_lamp && event->type() == QEvent::ToolTip) {
        m_at = static_cast<QHelpEvent *>(event)->globalPos();
        // The text is stored on the lamp as well, since refresh compares it with the visible
        // tooltip to recognise its own.
        m_lamp->setToolTip(m_text());
        QToolTip::showText(m_at, m_lamp->toolTip(), m_lamp);
        m_refresh.start();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void LampToolTip::refresh() {
    // Only while our tooltip is the one shown.
    if (!QToolTip::isVisible() || QToolTip::text() != m_lamp->toolTip()) {
        m_refresh.stop();
        return;
    }
    // Shown again at the first position, so the tooltip does not follow the mouse.
    m_lamp->setToolTip(m_text());
    QToolTip::showText(m_at, m_lamp->toolTip(), m_lamp);
}
