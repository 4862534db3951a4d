#include "frmmain.h"
#include "ui_frmmain.h"

#include "capture/LineCapture.h"
#include "comm/ComPortMap.h"
#include "comm/CommClock.h"
#include "comm/ConfigKeys.h"
#include "comm/SerialControl.h"
#include "comm/SerialDeviceFactory.h"
#include "comm/WaitInterruption.h"
#include "port/LineControl.h"
#include "port/PortHandlers.h"
#include "port/PortReconnect.h"
#include "receive/ReceiveDisplay.h"
#include "receive/ReceiveFindBar.h"
#include "receive/ReceiveFraming.h"
#include "receive/ReceiveHandlers.h"
#include "transmit/AutoSendTimer.h"
#include "transmit/FileSender.h"
#include "transmit/SendAreaLimit.h"
#include "transmit/SendHandlers.h"
#include "transmit/SendHistory.h"
#include "window/CaptureActions.h"
#include "window/HexLayoutActions.h"
#include "window/HighlightActions.h"
#include "window/LampToolTip.h"
#include "window/PortMenu.h"
#include "window/QuickSendActions.h"
#include "window/ReceiveViewActions.h"
#include "window/SendActions.h"
#include "window/UserGuide.h"

#include <QAction>
#include <QDesktopServices>
#include <QFont>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace {
const QString kSongFamily = u"宋体"_s;

// The port labels ask for 宋体, which Linux does not ship; these stand in for
// it, Song-style faces first.
void installSongSubstitutes() {
    static const bool installed = [] {
        QFont::insertSubstitutions(kSongFamily, {u"SimSun"_s, u"NSimSun"_s, u"AR PL UMing CN"_s,
                                                 u"AR PL UMing TW"_s, u"AR PL SungtiL GB"_s,
                                                 u"Noto Serif CJK SC"_s, u"Source Han Serif SC"_s});
        return true;
    }();
    Q_UNUSED(installed);
}

// An editable list shows any text; selecting the matching entry as well keeps
// the port list's position, which the open button reads, in step with it.
void showListText(QComboBox *list, const QString &text) {
    list->setCurrentIndex(list->findText(text));
    list->setEditText(text);
}
} // namespace

frmmain::frmmain(SerialControl *comm, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::frmmain>())
    , m_comm(comm)
    , m_timer1(new AutoSendTimer(this)) {
    Q_ASSERT(comm);
    installSongSubstitutes();
    // A CJK face in front: behind a Latin one, the ideographs come from a
    // fallback taller than the line Qt makes room for, and the bordered
    // labels cut them off.
    QFont uiFont = font();
    uiFont.setFamilies({u"Noto Sans CJK SC"_s, uiFont.family()});
    setFont(uiFont);
    m_ui->setupUi(this);
    applyLabelFonts();

    // A typed value is used as typed: no completion from the entries.
    for (QComboBox *list : {static_cast<QComboBox *>(m_ui->Combo1), m_ui->Combo2, m_ui->Combo3,
                            m_ui->Combo4, m_ui->Combo5})
        list->setCompleter(nullptr);

    m_comm->setParent(this);
    m_comm->setObjectName(u"MSComm1"_s);
    m_capture = new LineCapture(*m_comm, this);

    m_timer1->setObjectName(u"Timer1"_s);
    m_timer1->setInterval(1000);

    const auto showMessage = [this](const QString &text) { this->showMessage(text); };
    m_port = std::make_unique<PortHandlers>(
        m_state, *m_comm,
        PortWidgets{m_ui->Combo1, m_ui->Combo2, m_ui->Combo3, m_ui->Combo4, m_ui->Combo5,
                    m_ui->Command1,
                    [this](const QColor &color) { m_ui->Shape1->setFillColor(color); }},
        showMessage);
    m_display = std::make_unique<ReceiveDisplay>(m_ui->Option1);
    m_receive = std::make_unique<ReceiveHandlers>(*m_comm, *m_display, m_ui->Text1);
    // Following new data is remembered like the other options.
    QAction *follow = m_ui->Text1->followAction();
    follow->setChecked(configValue(ConfigKeys::viewFollow));
    connect(follow, &QAction::triggered, this,
            [](bool on) { setConfigValue(ConfigKeys::viewFollow, on); });
    m_send = std::make_unique<SendHandlers>(
        m_state, *m_comm,
        SendWidgets{m_ui->Text2, m_ui->Option3, m_ui->Check1, m_ui->Text3, m_timer1}, showMessage);

    // A paste into the receive area has the send area's bound.
    m_ui->Text1->setPasteLimit(SendAreaLimit::kMaxChars, showMessage);
    m_captureActions = new CaptureActions(*m_capture, m_ui->Text1, this, showMessage);
    m_fileSender = new FileSender(*m_comm, this);
    m_sendHistory = new SendHistory(SendHistory::defaultPath(), this);
    m_sendHistory->attach(m_ui->Text2);
    m_send->setLineBusy([this] { return m_fileSender->isSending(); });
    m_send->setSentByHand([this](const QString &text) { m_sendHistory->add(text); });
    m_sendActions = new SendActions(*m_send, *m_fileSender, m_ui->Text2, this, showMessage);
    m_quickSend =
        new QuickSendActions(*m_comm, *m_send, *m_sendActions, m_ui->Text2, this, showMessage);
    m_framing = new ReceiveFraming(*m_comm, m_ui->Text1, *m_display, this);
    m_receive->setFraming(m_framing);
    m_findBar = new ReceiveFindBar(m_ui->Text1, *m_display);
    m_viewActions = new ReceiveViewActions(*m_framing, m_findBar, m_ui->Text1);
    new HexLayoutActions(*m_display, m_ui->Option1, m_ui->Text1);
    new HighlightActions(m_ui->Text1, this);

    m_lines = std::make_unique<LineControl>(*m_comm);
    m_reconnect = new PortReconnect(
        *m_comm, [this] { return messageOpen(); }, this);
    m_port->setReconnect(m_reconnect);
    m_portMenu = new PortMenu(*m_comm, *m_lines, *m_reconnect, this,
                              {m_ui->Frame1, m_ui->Shape1, m_ui->Command1});

    new LampToolTip(m_ui->Shape1, [this] {
        // While a lost port is waited for, that is what the lamp tells.
        if (const QString waiting = m_reconnect->waitingText(); !waiting.isEmpty())
            return waiting;
        // The lists are read only at a pick of a port; say so while they differ.
        const QString note =
            m_port->listsDifferFromSettings() ? u"列表中的设置在重新选择端口后生效"_s : QString();
        QString text = m_capture->counters().toolTip(commClockNs(), note, m_comm->Settings());
        if (const QString modem = m_lines->statusText(); !modem.isEmpty())
            text += u'\n' + modem;
        return text;
    });

    connect(m_ui->Combo1, &PortComboBox::picked, this, &frmmain::Combo1_Click);
    connect(m_ui->Command1, &QPushButton::clicked, this, &frmmain::Command1_Click);
    connect(m_ui->Label10, &LinkLabel::clicked, this, &frmmain::Label10_Click);
    connect(m_ui->Command2, &QPushButton::clicked, this, &frmmain::Command2_Click);
    connect(m_ui->Check1, &QCheckBox::clicked, this, &frmmain::Check1_Click);
    connect(m_timer1, &AutoSendTimer::timeout, this, &frmmain::Timer1_Timer);
    connect(m_ui->Command4, &QPushButton::clicked, this, &frmmain::Command4_Click);
    connect(m_comm, &SerialControl::OnComm, this, &frmmain::MSComm1_OnComm);
    connect(m_ui->Combo1, &PortComboBox::popupAboutToShow, this, &frmmain::refreshPortToolTips);
    connect(m_comm, &SerialControl::portLost, this, &frmmain::onPortLost);
    // Queued: both run after the handler that showed the box has ended. The
    // held data first: it came before the loss, and the loss's own box would
    // hold it back again.
    connect(this, &frmmain::messageClosed, this, &frmmain::deliverHeldReceive,
            Qt::QueuedConnection);
    connect(this, &frmmain::messageClosed, this, &frmmain::deliverPendingLoss,
            Qt::QueuedConnection);

    m_ui->Combo1->setFocus();
}

frmmain::~frmmain() {
    // The serial control goes first, so that nothing it reports during the
    // teardown reaches a handler whose subsystem is gone already.
    delete m_comm;
}

void frmmain::applyLabelFonts() {
    QFont song(kSongFamily);
    song.setStyleHint(QFont::Serif);
    song.setPointSizeF(10.5);
    song.setWeight(QFont::Normal);
    song.setItalic(false);
    song.setUnderline(false);
    song.setStrikeOut(false);
    for (QLabel *label : {m_ui->Label1, m_ui->Label2, m_ui->Label3, m_ui->Label4, m_ui->Label5})
        label->setFont(song);
    // These labels take the size of their caption; adjustSize keeps their place.
    for (QLabel *label : {m_ui->Label1, m_ui->Label2, m_ui->Label3, m_ui->Label4, m_ui->Label5,
                          m_ui->Label7, m_ui->Label9})
        label->adjustSize();
}

void frmmain::Form_Load() {
    showListText(m_ui->Combo1, u"COM1"_s);
    showListText(m_ui->Combo2, u"9600"_s);
    showListText(m_ui->Combo3, u"无校验"_s);
    showListText(m_ui->Combo4, u"8"_s);
    showListText(m_ui->Combo5, u"1"_s);
    m_ui->Option1->setChecked(true);
    m_ui->Option3->setChecked(true);
    m_ui->Text3->setText(u"1000"_s);
    m_state.intSelPort = 0;
    m_ui->Check1->setChecked(false);

    if (m_port->ProbePort(1)) {
        m_port->showOpen();
        m_state.strSettings = u"9600,N,8,1"_s;
        m_state.intOpenPort = 1;
        m_port->SetupPort(1); // a failure there leaves the port closed and shown so
    } else {
        m_port->showClosed();
        m_state.intOpenPort = 0;
    }
    m_state.intSelPort = 1;
}

void frmmain::Combo1_Click() {
    m_port->Combo1_Click();
}

void frmmain::Command1_Click() {
    m_port->Command1_Click();
}

void frmmain::Label10_Click() {
    // Whatever the desktop makes of the address is its own affair.
    QDesktopServices::openUrl(userGuideUrl());
}

void frmmain::Command2_Click() {
    m_send->Command2_Click();
}

void frmmain::Check1_Click() {
    m_send->Check1_Click();
}

void frmmain::Timer1_Timer() {
    // A tick that falls while a message box is open is skipped, not queued:
    // the next one comes a period later as usual.
    if (messageOpen())
        return;
    m_send->Timer1_Timer();
}

void frmmain::Command4_Click() {
    m_receive->Command4_Click();
}

void frmmain::MSComm1_OnComm() {
    // Held, not dropped: the data stays queued in the control and is shown
    // once the box has closed.
    if (messageOpen()) {
        m_receiveHeld = true;
        return;
    }
    m_receive->MSComm1_OnComm();
}

void frmmain::deliverHeldReceive() {
    if (!m_receiveHeld || messageOpen())
        return;
    m_receiveHeld = false;
    m_receive->MSComm1_OnComm();
}

void frmmain::showMessage(const QString &text) {
    // A termination signal ended a wait: the program is ending, and the box
    // would only flash up.
    if (waitsInterrupted())
        return;
    QMessageBox box(QMessageBox::NoIcon, u"Kelvora"_s, text, QMessageBox::Ok, this);
    ++m_openMessages;
    box.exec();
    --m_openMessages;
    if (m_openMessages == 0)
        Q_EMIT messageClosed();
}

void frmmain::onPortLost(const QString &detail) {
    if (messageOpen()) {
        m_lossPending = true;
        m_pendingLossDetail = detail;
        return;
    }
    m_port->portLost(detail);
}

void frmmain::deliverPendingLoss() {
    if (!m_lossPending || messageOpen())
        return;
    m_lossPending = false;
    m_port->portLost(m_pendingLossDetail);
}

void frmmain::refreshPortToolTips() {
    const QStringList devices = comPortDevices();
    for (int i = 0; i < m_ui->Combo1->count(); ++i) {
        const QString described = describeSerialAddress(devices.value(i));
        m_ui->Combo1->setItemData(i, described.isEmpty() ? u"无设备"_s : described,
                                  Qt::ToolTipRole);
    }
}
