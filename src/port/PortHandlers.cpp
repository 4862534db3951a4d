#include "PortHandlers.h"

#include "comm/ComPortMap.h"
#include "comm/CommMessages.h"
#include "comm/CommSettings.h"
#include "port/PortReconnect.h"

#include <QComboBox>
#include <QPushButton>

#include <utility>

using namespace Qt::StringLiterals;

PortHandlers::PortHandlers(Module1 &state, SerialControl &comm, const PortWidgets &widgets,
                           std::function<void(PortNotice)> notify,
                           std::function<void(const CommFailure &)> reportFailure)
    : m_state(state)
    , m_comm(comm)
    , m_widgets(widgets)
    , m_notify(std::move(notify))
    , m_reportFailure(std::move(reportFailure)) {}

void PortHandlers::showOpen() {
    m_widgets.Command1->setText(m_widgets.command1Caption(true));
    m_widgets.setShape1Color(QColor(0, 255, 0));
}

void PortHandlers::showClosed() {
    m_widgets.Command1->setText(m_widgets.command1Caption(false));
    m_widgets.setShape1Color(QColor(0, 0, 0));
}

qint16 PortHandlers::selectedPort() const {
    return qint16(m_widgets.Combo1->currentIndex() + 1);
}

QString PortHandlers::parityLetter() const {
    // Another text leaves the letter that the last pick derived.
    const QString parity = m_widgets.Combo3->currentText();
    // The list's entries, none, odd, even, in the window's language.
    switch (m_widgets.Combo3->findText(parity)) {
    case 0:
        return u"N"_s;
    case 1:
        return u"O"_s;
    case 2:
        return u"E"_s;
    default:
        break;
    }
    return m_state.strParity;
}

QString PortHandlers::listSettings() const {
    return m_widgets.Combo2->currentText() + u',' + parityLetter() + u',' +
           m_widgets.Combo4->currentText() + u',' + m_widgets.Combo5->currentText();
}

bool PortHandlers::listsDifferFromSettings() const {
    const QString lists = listSettings();
    const QString inEffect = m_comm.Settings();
    if (lists == inEffect)
        return false;
    // Written otherwise (" 9600"), the same settings.
    try {
        return parseCommSettings(lists) != parseCommSettings(inEffect);
    } catch (const CommError &) {
        return true;
    }
}

void PortHandlers::sayLineNote() {
    if (const QString note = m_comm.lineNote(); !note.isEmpty())
        writeStderrLine(note);
}

void PortHandlers::closeQuietly() {
    try {
        m_comm.setPortOpen(false);
    } catch (const CommError &) {
        // Nothing more can be done about a port that will not close; the
        // failure that brought us here has been reported already.
    }
}

bool PortHandlers::ProbePort(qint16 intPort) {
    bool opened = false;
    try {
        m_comm.setCommPort(intPort);
        m_comm.setPortOpen(true);
        opened = true;
        m_comm.setPortOpen(false);
        return true;
    } catch (const CommError &error) {
        writeStderrLine(error.detail);
        // A probe that opened the port but could not close it must not leave
        // it held behind a closed display.
        if (opened)
            closeQuietly();
        m_reportFailure({CommSituation::Probe, error.number});
        return false;
    }
}

void PortHandlers::failOpening(const CommError &error) {
    writeStderrLine(error.detail);
    // Closed and shown so before the message, so that the display tells the
    // truth while the box is up.
    closeQuietly();
    showClosed();
    m_state.intOpenPort = 0;
    m_reportFailure({CommSituation::SetUp, error.number});
}

bool PortHandlers::SetupPort(qint16 intPort) {
    try {
        configureAndOpen(intPort);
        return true;
    } catch (const CommError &error) {
        failOpening(error);
        return false;
    }
}

void PortHandlers::configureAndOpen(qint16 intPort) {
    m_comm.setCommPort(intPort);
    m_comm.setOutBufferSize(1024);
    m_comm.setInBufferSize(1024);
    m_comm.setInputMode(CommInputMode::Binary);
    m_comm.setInputLen(0);
    m_comm.setInBufferCount(0);
    m_comm.setSThreshold(1);
    m_comm.setRThreshold(1);
    m_comm.setSettings(m_state.strSettings);
    m_comm.setPortOpen(true);
    sayLineNote();
}

void PortHandlers::openPort(qint16 intPort, const QString &settings) {
    closePort();
    if (intPort <= m_widgets.Combo1->count())
        m_widgets.Combo1->setCurrentIndex(intPort - 1);
    m_state.intSelPort = intPort;
    const QString before = m_state.strSettings;
    m_state.strSettings = settings;
    try {
        configureAndOpen(intPort);
    } catch (const CommError &error) {
        writeStderrLine(error.detail);
        closeQuietly();
        m_state.strSettings = before;
        throw;
    }
    showOpen();
    m_state.intOpenPort = intPort;
}

void PortHandlers::closePort() {
    stopWaiting();
    if (m_comm.PortOpen())
        letGo();
    showClosed();
    m_state.intOpenPort = 0;
}

bool PortHandlers::letGo() {
    try {
        m_comm.setPortOpen(false);
        return true;
    } catch (const CommError &error) {
        // The user asked for the port to be let go: it counts as closed
        // whatever the control says, after one more attempt to really close it.
        writeStderrLine(error.detail);
        closeQuietly();
        return false;
    }
}

void PortHandlers::setReconnect(PortReconnect *reconnect) {
    m_reconnect = reconnect;
    QObject::connect(reconnect, &PortReconnect::reopened, m_widgets.Command1,
                     [this] { showOpen(); });
    reconnect->setBeforeReopen([this] { return listsBeforeReopen(); });
}

bool PortHandlers::listsBeforeReopen() {
    if (!m_applyListsOnOpen)
        return true;
    const QString settings = listSettings();
    try {
        m_comm.setSettings(settings);
    } catch (const CommError &error) {
        // As a pick would: the message, and the port stays closed.
        stopWaiting();
        failOpening(error);
        return false;
    }
    m_state.strParity = parityLetter();
    m_state.strSettings = settings;
    return true;
}

void PortHandlers::openWithLists(qint16 port) {
    showOpen();
    m_state.strParity = parityLetter();
    m_state.strSettings = listSettings();
    if (SetupPort(port))
        m_state.intOpenPort = port;
}

void PortHandlers::stopWaiting() {
    if (m_reconnect)
        m_reconnect->stop();
}

void PortHandlers::Command1_Click() {
    if (m_widgets.Command1->text() == m_widgets.command1Caption(true)) {
        // Also while a lost port is waited for: the wait ends, the port stays closed.
        stopWaiting();
        letGo();
        showClosed();
        m_state.intOpenPort = 0;
        return;
    }

    const qint16 port = selectedPort();
    if (!ProbePort(port))
        return;
    if (m_applyListsOnOpen) {
        openWithLists(port);
        return;
    }
    try {
        m_comm.setPortOpen(true);
    } catch (const CommError &error) {
        failOpening(error);
        return;
    }
    sayLineNote();
    showOpen();
    m_state.intOpenPort = port;
}

void PortHandlers::Combo1_Click() {
    const qint16 port = selectedPort();
    if (port == m_state.intSelPort)
        return;

    stopWaiting();
    if (m_state.intOpenPort != 0 && !letGo()) {
        showClosed();
        m_state.intOpenPort = 0;
    }

    if (ProbePort(port)) {
        showOpen();
        m_state.strParity = parityLetter();
        m_state.strSettings = listSettings();
        if (SetupPort(port))
            m_state.intOpenPort = port;
    } else {
        showClosed();
        m_state.intOpenPort = 0;
    }
    m_state.intSelPort = port;
}

void PortHandlers::portLost(const QString &detail) {
    // Only a port the program holds can be lost; a second report of the same
    // loss finds intOpenPort 0 and says nothing.
    if (m_state.intOpenPort == 0)
        return;
    writeStderrLine(detail);
    if (m_reconnect && m_reconnect->enabled()) {
        // Still held as far as the user is concerned: a click on Command1
        // stops the wait and closes.
        m_widgets.setShape1Color(QColor(0, 0, 0));
        m_reconnect->start(m_state.intOpenPort, comPortDevice(m_state.intOpenPort));
        return;
    }
    showClosed();
    m_state.intOpenPort = 0;
    m_notify(PortNotice::Lost);
}
