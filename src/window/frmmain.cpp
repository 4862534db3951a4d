/*
 * Builds the main window and joins its controls to the objects that do the work. The constructor
 * sets up the form, then makes the handlers, the actions that use them, the signal connections and
 * last the options, an order the later stages rely on. After that the slots mostly forward to the
 * port, send and receive handlers. Message boxes go through one gate, m_gate, which holds received
 * data and the news of a lost port until the box has closed, while timer ticks are skipped. A file
 * transfer is offered incoming data before the receive area.
 */
#include "frmmain.h"
#include "ui_frmmain.h"

#include "capture/LineCapture.h"
#include "comm/CommClock.h"
#include "comm/ConfigKeys.h"
#include "comm/SerialControl.h"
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
#include "window/CommFailureText.h"
#include "window/HexLayoutActions.h"
#include "window/HighlightActions.h"
#include "window/LampText.h"
#include "window/LampToolTip.h"
#include "window/MessageGate.h"
#include "window/PasteRefusalText.h"
#include "window/PlotActions.h"
#include "window/PortListToolTips.h"
#include "window/PortMenu.h"
#include "window/PortTexts.h"
#include "window/QuickSendActions.h"
#include "window/ReceiveViewActions.h"
#include "window/ScriptActions.h"
#include "window/SendActions.h"
#include "window/SendTexts.h"
#include "window/StartUp.h"
#include "window/TransferActions.h"
#include "window/UserGuide.h"
#include "window/WindowFonts.h"
#include "window/WindowOptions.h"

#include <QAction>
#include <QDesktopServices>

using namespace Qt::StringLiterals;

frmmain::frmmain(SerialControl *comm, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::frmmain>())
    , m_comm(comm)
    , m_timer1(new AutoSendTimer(this))
    , m_gate(new MessageGate(this)) {
    // comm must not be null: it is dereferenced all through the set-up, and Q_ASSERT tests it in
    // debug builds only.
    Q_ASSERT(comm);
    applyWindowFont(this);
    m_ui->setupUi(this);
    applyLabelFonts({m_ui->Label1, m_ui->Label2, m_ui->Label3, m_ui->Label4, m_ui->Label5},
                    {m_ui->Label7, m_ui->Label9});
    // A typed value is used as typed: no completion from the entries.
    for (QComboBox *list : {static_cast<QComboBox *>(m_ui->Combo1), m_ui->Combo2, m_ui->Combo3,
                            m_ui->Combo4, m_ui->Combo5})
        list->setCompleter(nullptr);

    m_comm->setParent(this);
    m_comm->setObjectName(u"MSComm1"_s);
    m_timer1->setObjectName(u"Timer1"_s);
    m_timer1->setInterval(1000);

    createHandlers();
    createActions();
    // The lambda reads m_options, which is assigned further down, so the tooltip must not be asked
    // for before the constructor is done.
    new LampToolTip(m_ui->Shape1, [this] { return lampToolTip(); });
    connectHandlers();
    // After the handlers: what it keeps of a pick is what the pick made.
    m_options = new WindowOptions({this, m_ui->Text1, m_ui->Text2, m_ui->Label10, m_ui->Frame3,
                                   m_ui->Combo1, m_ui->Combo2, m_ui->Combo3, m_ui->Combo4,
                                   m_ui->Combo5, m_ui->Option1, m_ui->Option2, m_ui->Option3,
                                   m_ui->Option4, m_ui->Check1, m_ui->Text3, m_ui->Command2},
                                  m_state, *m_comm, *m_port, *m_sendActions, *m_portMenu);
    m_ui->Combo1->setFocus();
}

// Deleting the control also removes it from the window's children, so it is not deleted twice. The
// members held by unique_ptr go after this body, the other child objects last, in the base class's
// destructor.
frmmain::~frmmain() {
    // The serial control goes first, so that nothing it reports during the
    // teardown reaches a handler whose subsystem is gone already.
    delete m_comm;
}

// Objects are made in the order they need each other: m_display, for one, comes before m_receive
// and m_framing. Later ones are handed back to earlier ones through setters, as with setFraming
// and setReconnect.
void frmmain::createHandlers() {
    // Shared by the port and send handlers, which report a failure as data; the wording is made
    // here.
    const auto reportFailure = [this](const CommFailure &failure) {
        this->showMessage(commFailureText(failure));
    };
    m_capture = new LineCapture(*m_comm, this);
    m_port = std::make_unique<PortHandlers>(
        m_state, *m_comm,
        PortWidgets{m_ui->Combo1, m_ui->Combo2, m_ui->Combo3, m_ui->Combo4, m_ui->Combo5,
                    m_ui->Command1, &portButtonCaption,
                    [this](const QColor &color) { m_ui->Shape1->setFillColor(color); }},
        [this](PortNotice notice) { this->showMessage(portNoticeText(notice)); }, reportFailure);
    m_display = std::make_unique<ReceiveDisplay>(m_ui->Option1);
    m_receive = std::make_unique<ReceiveHandlers>(*m_comm, *m_display, m_ui->Text1);
    m_send = std::make_unique<SendHandlers>(
        m_state, *m_comm,
        SendWidgets{m_ui->Text2, m_ui->Option3, m_ui->Check1, m_ui->Text3, m_timer1},
        [this](SendNotice notice) { this->showMessage(sendNoticeText(notice)); }, reportFailure);
    m_fileSender = new FileSender(*m_comm, this);
    m_sendHistory = new SendHistory(SendHistory::defaultPath(), this);
    m_sendHistory->attach(m_ui->Text2);
    // m_transfers is made only in createActions, so it is tested for null. The lambda looks at
    // both senders at each call, so the answer follows the current state.
    m_send->setLineBusy(
        [this] { return m_fileSender->isSending() || (m_transfers && m_transfers->holdsLine()); });
    m_send->setSentByHand([this](const QString &text) { m_sendHistory->add(text); });
    m_framing = new ReceiveFraming(*m_comm, m_ui->Text1, *m_display, this);
    m_receive->setFraming(m_framing);
    m_lines = std::make_unique<LineControl>(*m_comm);
    // The reconnect object gets a question to ask, not a value: a box may open or close between
    // two calls.
    m_reconnect = new PortReconnect(
        *m_comm, [this] { return messageOpen(); }, this);
    m_port->setReconnect(m_reconnect);
}

// Needs createHandlers to have run, since the handlers are dereferenced here. m_sendActions comes
// before the quick-send, script and transfer actions that take it, and m_findBar before
// m_viewActions.
void frmmain::createActions() {
    const auto showMessage = [this](const QString &text) { this->showMessage(text); };
    // Following new data is remembered like the other options.
    QAction *follow = m_ui->Text1->followAction();
    follow->setChecked(configValue(ConfigKeys::viewFollow));
    // triggered comes from a user's choice and not from setChecked, so restoring the state above
    // does not write it back.
    connect(follow, &QAction::triggered, this,
            [](bool on) { setConfigValue(ConfigKeys::viewFollow, on); });
    // A paste into the receive area has the send area's bound.
    m_ui->Text1->setPasteLimit(SendAreaLimit::kMaxChars, [this](qsizetype chars) {
        this->showMessage(receiveAreaRefusalText(chars, SendAreaLimit::kMaxChars));
    });
    m_captureActions = new CaptureActions(*m_capture, m_ui->Text1, this, showMessage);
    m_sendActions = new SendActions(*m_send, *m_fileSender, m_ui->Text2, this, showMessage);
    m_quickSend =
        new QuickSendActions(*m_comm, *m_send, *m_sendActions, m_ui->Text2, this, showMessage);
    m_findBar = new ReceiveFindBar(m_ui->Text1, *m_display);
    m_viewActions = new ReceiveViewActions(*m_framing, m_findBar, m_ui->Text1);
    new HexLayoutActions(*m_display, m_ui->Option1, m_ui->Text1);
    new HighlightActions(m_ui->Text1, this);
    m_plotActions = new PlotActions(*m_comm, m_ui->Text1, this);
    m_portMenu = new PortMenu(*m_comm, *m_lines, *m_reconnect, this,
                              {m_ui->Frame1, m_ui->Shape1, m_ui->Command1});
    m_scripts =
        new ScriptActions(*m_comm, *m_port, *m_lines, *m_framing, *m_capture, *m_sendActions, this,
                          showMessage, [this] { return messageOpen(); });
    m_transfers = new TransferActions(*m_comm, *m_send, *m_framing, *m_capture, *m_sendActions,
                                      m_ui->Text1, this, showMessage);
    // Set afterwards because m_scripts is made before m_transfers; by now m_transfers exists, so
    // no null test is needed.
    m_scripts->setLineBusy([this] { return m_transfers->holdsLine(); });
}

void frmmain::connectHandlers() {
    // Slots run in the order they were connected: Combo1_Click changes the port state before
    // WindowOptions, connected later to the same signal, stores it.
    connect(m_ui->Combo1, &PortComboBox::picked, this, &frmmain::Combo1_Click);
    connect(m_ui->Command1, &QPushButton::clicked, this, &frmmain::Command1_Click);
    connect(m_ui->Label10, &LinkLabel::clicked, this, &frmmain::Label10_Click);
    connect(m_ui->Command2, &QPushButton::clicked, this, &frmmain::Command2_Click);
    // clicked, unlike toggled, is silent when code changes the box, as restoreAtStart does.
    connect(m_ui->Check1, &QCheckBox::clicked, this, &frmmain::Check1_Click);
    connect(m_timer1, &AutoSendTimer::timeout, this, &frmmain::Timer1_Timer);
    connect(m_ui->Command4, &QPushButton::clicked, this, &frmmain::Command4_Click);
    connect(m_comm, &SerialControl::OnComm, this, &frmmain::MSComm1_OnComm);
    connect(m_ui->Combo1, &PortComboBox::popupAboutToShow, this,
            [this] { refreshPortToolTips(m_ui->Combo1); });
    connect(m_comm, &SerialControl::portLost, this, &frmmain::onPortLost);
    connect(m_gate, &MessageGate::closed, this, &frmmain::messageClosed);
    // After the gate's own deliveries of what waited for the box.
    connect(this, &frmmain::messageClosed, m_scripts, &ScriptActions::deliverHeld,
            Qt::QueuedConnection);
}

QString frmmain::lampToolTip() const {
    LampFacts facts;
    facts.waitingPort = m_reconnect->waitingPort();
    // The lists are read only at a pick of a port; say so while they differ.
    facts.listsNote = m_options->listsNote(m_port->listsDifferFromSettings());
    facts.nextSettings = m_comm->Settings();
    facts.modem = m_lines->status();
    return lampText(m_capture->counters(), commClockNs(), facts);
}

// Start-up takes one of two ways: the kept port and settings, or, when restoreLast is off,
// runStartUp. A kept port that cannot be opened still counts as the first.
void frmmain::Form_Load() {
    if (m_options->restoreAtStart())
        return;
    runStartUp({m_ui->Combo1, m_ui->Combo2, m_ui->Combo3, m_ui->Combo4, m_ui->Combo5, m_ui->Option1,
                m_ui->Option3, m_ui->Text3, m_ui->Check1},
               m_state, *m_port);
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
    // A file transfer takes what arrives first, message box or not.
    if (m_transfers->takeInput())
        return;
    // takeInput is asked again because this may run much later: a transfer that began while the
    // box was open must get the data before the receive area does.
    m_gate->deliverWhenClosed(MessageGate::Held::Receive, [this] {
        if (!m_transfers->takeInput())
            m_receive->MSComm1_OnComm();
    });
}

// Notices, failures and refusals come through here, so messageOpen can answer for them by asking
// the same gate.
void frmmain::showMessage(const QString &text) {
    m_gate->showMessage(text);
}

bool frmmain::messageOpen() const {
    return m_gate->isOpen();
}

void frmmain::onPortLost(const QString &detail) {
    // detail is captured by value: the call may be held until the box closes, when the reference
    // may no longer be valid.
    m_gate->deliverWhenClosed(MessageGate::Held::Loss,
                              [this, detail] { m_port->portLost(detail); });
}
