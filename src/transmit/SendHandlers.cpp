#include "transmit/SendHandlers.h"

#include "Module1.h"
#include "comm/SerialControl.h"
#include "transmit/AutoSendTimer.h"
#include "transmit/HexParser.h"
#include "transmit/PeriodText.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

#include <cstdio>

namespace {
void tellStderr(const QString &detail) {
    const QByteArray line = QByteArrayLiteral("kelvora: ") + detail.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
} // namespace

SendHandlers::SendHandlers(Module1 &module1, SerialControl &MSComm1, const SendWidgets &widgets,
                           std::function<void(const QString &)> showMessage)
    : m_module1(module1)
    , m_MSComm1(MSComm1)
    , m_Text2(widgets.Text2)
    , m_Option3(widgets.Option3)
    , m_Check1(widgets.Check1)
    , m_Text3(widgets.Text3)
    , m_Timer1(widgets.Timer1)
    , m_showMessage(std::move(showMessage)) {}

void SendHandlers::Timer1_Timer() {
    send(Trigger::Tick);
}

void SendHandlers::Command2_Click() {
    send(Trigger::Manual);
}

void SendHandlers::send(Trigger trigger) {
    try {
        writeSendArea();
        if (trigger == Trigger::Tick)
            m_lastTickErrorTold = 0;
    } catch (const CommError &error) {
        if (trigger == Trigger::Manual)
            reportManualFailure(error);
        else
            reportTickFailure(error);
    }
}

void SendHandlers::writeSendArea() {
    m_module1.blnHexSend = m_Option3->isChecked();
    m_module1.strSend = m_Text2->text();
    if (m_module1.blnHexSend) {
        if (strHexToByteArray(m_module1.strSend, m_module1.bytSend) < 1)
            return;
        m_MSComm1.setOutput(m_module1.bytSend);
    } else {
        m_MSComm1.setOutput(m_module1.strSend);
    }
}

void SendHandlers::reportManualFailure(const CommError &error) {
    tellStderr(error.detail);
    switch (error.number) {
    case CommErrorNumber::PortNotOpen:
        m_showMessage(QStringLiteral("串口未打开！"));
        break;
    case CommErrorNumber::OutputBufferFull:
        m_showMessage(QStringLiteral("发送缓冲区已满！"));
        break;
    default:
        m_showMessage(QStringLiteral("其它错误"));
        break;
    }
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
        tellStderr(error.detail);
    m_lastTickErrorTold = error.number;
}

void SendHandlers::Check1_Click() {
    if (!m_Check1->isChecked()) {
        m_Timer1->stop();
        return;
    }
    const std::optional<qint16> period = periodFromText(m_Text3->text());
    if (!period) {
        m_Timer1->stop();
        m_showMessage(QStringLiteral("自动发送周期须在0到32767毫秒之间！"));
        // Unchecked without running this switch again, whatever signal the
        // window wired to it.
        const QSignalBlocker blocker(m_Check1);
        m_Check1->setChecked(false);
        return;
    }
    m_module1.intPeriod = *period;
    m_Timer1->setInterval(m_module1.intPeriod);
    // Period 0 means no automatic sends at all: the timer does not start.
    m_Timer1->start();
}
