/*
 * Keeps DTR and RTS alike in three places: the members, the serial control and the configuration,
 * which the constructor reads and the setters write. The two Use queries turn the control's
 * answers into a reason to show the user.
 */
#include "port/LineControl.h"

#include "comm/CommMessages.h"
#include "comm/ConfigKeys.h"

using namespace Qt::StringLiterals;

LineControl::LineControl(SerialControl &comm)
    : m_comm(comm)
    , m_dtr(configValue(ConfigKeys::linesDtr))
    , m_rts(configValue(ConfigKeys::linesRts)) {
    // The control starts with both on: only a difference is handed over.
    if (!m_dtr)
        m_comm.setDTREnable(false);
    if (!m_rts)
        m_comm.setRTSEnable(false);
}

void LineControl::setDtr(bool on) {
    m_dtr = on;
    m_comm.setDTREnable(on);
    setConfigValue(ConfigKeys::linesDtr, on);
}

void LineControl::setRts(bool on) {
    m_rts = on;
    m_comm.setRTSEnable(on);
    setConfigValue(ConfigKeys::linesRts, on);
}

// The CommError ends here, so the caller does not learn of a refusal.
void LineControl::sendBreak() {
    try {
        m_comm.sendBreak();
    } catch (const CommError &error) {
        writeStderrLine(error.detail);
    }
}

LineControl::Use LineControl::breakUse() const {
    if (!m_comm.PortOpen())
        return Use::PortClosed;
    if (m_comm.BreakMissing() != LinesMissing::None)
        return Use::NotCarried;
    return Use::Usable;
}

LineControl::Use LineControl::linesUse() const {
    // Set while closed, they are applied at the next open.
    if (!m_comm.PortOpen())
        return Use::Usable;
    // Asked before the modem lines, so a port without a break is NotCarried whatever they answer.
    // Where only the modem lines are refused, this gives NoModemLines while breakUse() stays
    // Usable.
    if (m_comm.BreakMissing() != LinesMissing::None)
        return Use::NotCarried;
    switch (m_comm.ModemLinesMissing()) {
    case LinesMissing::None:
        break;
    case LinesMissing::NotCarried:
        return Use::NotCarried;
    case LinesMissing::Refused:
        return Use::NoModemLines;
    }
    return Use::Usable;
}

std::optional<ModemLines> LineControl::status() const {
    if (!m_comm.PortOpen())
        return std::nullopt;
    return m_comm.modemLines();
}
