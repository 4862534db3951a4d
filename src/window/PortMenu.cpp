/*
 * Builds the port context menu and keeps it in step with the objects that do the work. A click
 * goes from an action to LineControl or PortReconnect; state comes back through updateEntries,
 * which runs on line-control changes and just before the menu opens. updateTitle separately
 * maintains a prefix on the window title while a port is waited for, and remembers that prefix so
 * it can be taken off again.
 */
#include "window/PortMenu.h"

#include "comm/SerialControl.h"
#include "port/LineControl.h"
#include "port/PortReconnect.h"
#include "window/LampText.h"
#include "window/PortKindText.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

using namespace Qt::StringLiterals;

PortMenu::PortMenu(SerialControl &comm, LineControl &lines, PortReconnect &reconnect,
                   QWidget *window, std::initializer_list<QWidget *> targets)
    : QObject(window)
    , m_comm(comm)
    , m_lines(lines)
    , m_reconnecter(reconnect)
    , m_window(window)
    , m_menu(new QMenu(window)) {
    m_menu->setObjectName(u"portMenu"_s);
    // The entries' tooltips say why one cannot be used.
    m_menu->setToolTipsVisible(true);
    m_dtr = m_menu->addAction(u"DTR(&D)"_s);
    m_dtr->setObjectName(u"dtr"_s);
    m_dtr->setCheckable(true);
    m_dtr->setChecked(m_lines.dtr());
    m_rts = m_menu->addAction(u"RTS(&R)"_s);
    m_rts->setObjectName(u"rts"_s);
    m_rts->setCheckable(true);
    m_rts->setChecked(m_lines.rts());
    m_break = m_menu->addAction(tr("发送中断(&B)"));
    m_break->setObjectName(u"sendBreak"_s);
    m_menu->addSeparator();
    m_reconnect = m_menu->addAction(tr("断开后自动重连(&A)"));
    m_reconnect->setObjectName(u"reconnect"_s);
    m_reconnect->setCheckable(true);
    m_reconnect->setChecked(m_reconnecter.enabled());

    // triggered fires on a user's choice but not on setChecked, so updateEntries can refresh the
    // ticks without sending them back to the lines.
    connect(m_dtr, &QAction::triggered, this, [this](bool on) { m_lines.setDtr(on); });
    connect(m_rts, &QAction::triggered, this, [this](bool on) { m_lines.setRts(on); });
    connect(m_break, &QAction::triggered, this, [this] { m_lines.sendBreak(); });
    connect(m_reconnect, &QAction::triggered, this,
            [this](bool on) { m_reconnecter.setEnabled(on); });

    connect(&m_comm, &SerialControl::lineControlChanged, this, &PortMenu::updateEntries);
    connect(&m_reconnecter, &PortReconnect::waitingChanged, this, &PortMenu::updateTitle);
    // Another part of the window (a recording) may set the title meanwhile.
    connect(m_window, &QWidget::windowTitleChanged, this, &PortMenu::updateTitle);
    connect(m_menu, &QMenu::aboutToShow, this, &PortMenu::updateEntries);

    for (QWidget *target : targets) {
        target->setContextMenuPolicy(Qt::CustomContextMenu);
        // The requested position is relative to the widget clicked, so each target is captured to
        // map it to the screen.
        connect(target, &QWidget::customContextMenuRequested, this,
                [this, target](const QPoint &at) { m_menu->popup(target->mapToGlobal(at)); });
    }
}

// Usable yields an empty text, which also clears the tooltip left from an earlier refusal.
QString PortMenu::useText(LineControl::Use use) const {
    switch (use) {
    case LineControl::Use::Usable:
        break;
    case LineControl::Use::PortClosed:
        return tr("端口未打开");
    case LineControl::Use::NotCarried:
        return linesNotCarriedText();
    case LineControl::Use::NoModemLines:
        return tr("此设备没有调制解调器控制线（%1）").arg(m_lines.modemLinesDetail());
    }
    return {};
}

void PortMenu::updateEntries() {
    // A script may have set them meanwhile.
    m_dtr->setChecked(m_lines.dtr());
    m_rts->setChecked(m_lines.rts());
    const LineControl::Use lines = m_lines.linesUse();
    for (QAction *entry : {m_dtr, m_rts}) {
        entry->setEnabled(lines == LineControl::Use::Usable);
        entry->setToolTip(useText(lines));
    }
    const LineControl::Use brk = m_lines.breakUse();
    // Break needs its own check: it is greyed while Break() is already on, and its tooltip is then
    // empty because the line itself is usable.
    m_break->setEnabled(brk == LineControl::Use::Usable && !m_comm.Break());
    m_break->setToolTip(useText(brk));
}

void PortMenu::updateTitle() {
    QString title = m_window->windowTitle();
    // Our old prefix comes off first, or prefixes would pile up. If someone replaced the whole
    // title meanwhile, it does not start with the prefix and is taken as it is.
    if (!m_titlePrefix.isEmpty() && title.startsWith(m_titlePrefix))
        title.remove(0, m_titlePrefix.size());
    const QString waiting = waitingText(m_reconnecter.waitingPort());
    m_titlePrefix = waiting.isEmpty() ? QString() : waiting + u" - "_s;
    const QString wanted = m_titlePrefix + title;
    // Setting the title emits windowTitleChanged and re-enters this method. With prefix "W - " and
    // title "Main", the nested call strips "W - Main" to "Main", builds the same text again and
    // stops here. That needs m_titlePrefix stored before the title is set.
    if (wanted != m_window->windowTitle())
        m_window->setWindowTitle(wanted);
}
