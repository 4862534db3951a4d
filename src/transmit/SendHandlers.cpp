#include "transmit/SendHandlers.h"

#include "Module1.h"
#include "comm/CommMessages.h"
#include "comm/SerialControl.h"
#include "comm/TextEncoding.h"
#include "transmit/AutoSendTimer.h"
#include "transmit/HexParser.h"
#include "transmit/PeriodText.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

SendHandlers::SendHandlers(Module1 &state, SerialControl &comm, const SendWidgets &widgets,
                           std::function<void(SendNotice)> notify,
                           std::function<void(const CommFailure &)> reportFailure)
    : m_state(state)
    , m_comm(comm)
    , m_widgets(widgets)
    , m_notify(std::move(notify))
    , m_reportFailure(std::move(reportFailure)) {}

void SendHandlers::Timer1_Timer() {
    send(Trigger::Tick);
}

void SendHandlers::Command2_Click() {
    send(Trigger::Manual);
}

void SendHandlers::send(Trigger trigger) {
    if (m_lineBusy && m_lineBusy()) {
        if (trigger == Trigger::Manual)
            m_notify(SendNotice::LineBusy);
        return;
    }
    try {
        const bool wrote = writeSendArea();
        if (trigger == Trigger::Tick)
            m_lastTickErrorTold = 0;
        else if (wrote && m_sentByHand)
            m_sentByHand(m_state.strSend);
    } catch (const CommError &error) {
        if (trigger == Trigger::Manual)
            reportManualFailure(error);
        else
            reportTickFailure(error);
    }
}

bool SendHandlers::writeSendArea() {
    m_state.blnHexSend = m_widgets.Option3->isChecked();
    m_state.strSend = m_widgets.Text2->text();
    if (m_state.blnHexSend) {
        const int count = strHexToByteArray(m_state.strSend, m_state.bytSend);
        if (count < 1)
            return false;
        if (m_checksum == ChecksumKind::None)
            m_comm.setOutput(m_state.bytSend);
        else
            m_comm.setOutput(
                withChecksum(m_checksum, QByteArrayView(m_state.bytSend).first(count)));
        return true;
    }
    if (m_lineEnd == LineEnd::None) {
        writeText(m_comm, m_state.strSend);
        return true;
    }
    // A step of its own after the text's bytes: the line end is ASCII in any
    // encoding, and text and line end go out as one write.
    m_comm.setOutput(encodeText(currentTextEncoding(), m_state.strSend) + lineEndBytes(m_lineEnd));
    return true;
}

std::optional<QByteArray> SendHandlers::nextHexSend() const {
    if (!m_widgets.Option3->isChecked())
        return std::nullopt;
    QByteArray bytes;
    const int count = strHexToByteArray(m_widgets.Text2->text(), bytes);
    if (count < 1)
        return std::nullopt;
    return withChecksum(m_checksum, QByteArrayView(bytes).first(count));
}

SendHandlers::Outcome SendHandlers::sendPrepared(const QByteArray &bytes, bool quiet) {
    if (m_lineBusy && m_lineBusy()) {
        if (!quiet)
            m_notify(SendNotice::LineBusy);
        return Outcome::LineBusy;
    }
    try {
        m_comm.setOutput(bytes);
        return Outcome::Sent;
    } catch (const CommError &error) {
        if (!quiet)
            reportManualFailure(error);
        else
            writeStderrLine(error.detail);
        return error.number == CommErrorNumber::PortNotOpen ? Outcome::PortClosed : Outcome::Failed;
    }
}

void SendHandlers::reportManualFailure(const CommError &error) {
    writeStderrLine(error.detail);
    m_reportFailure({CommSituation::ManualSend, error.number});
}

void SendHandlers::reportTickFailure(const CommError &error) {
    // No port open, or the line has not taken what went before: this tick is
    // skipped, and auto-send goes on as soon as the port can take data again.
    if (error.number == CommErrorNumber::PortNotOpen ||
        error.number == CommErrorNumber::OutputBufferFull) {
        m_lastTickErrorTold = 0;
        return;
    }
    // A box at every tick would bury the window; stderr hears of it once.
    if (error.number != m_lastTickErrorTold)
        writeStderrLine(error.detail);
    m_lastTickErrorTold = error.number;
}

void SendHandlers::Check1_Click() {
    if (!m_widgets.Check1->isChecked()) {
        m_widgets.Timer1->stop();
        return;
    }
    const std::optional<qint16> period = periodFromText(m_widgets.Text3->text());
    if (!period) {
        m_widgets.Timer1->stop();
        m_notify(SendNotice::PeriodOutOfRange);
        // Unchecked without running this switch again, whatever signal the
        // window wired to it.
        const QSignalBlocker blocker(m_widgets.Check1);
        m_widgets.Check1->setChecked(false);
        return;
    }
    m_state.intPeriod = *period;
    m_widgets.Timer1->setInterval(m_state.intPeriod);
    // Period 0 means no automatic sends at all: the timer does not start.
    m_widgets.Timer1->start();
}
