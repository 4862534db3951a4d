#include "port/LineControl.h"

#include "comm/CommMessages.h"
#include "comm/ConfigKeys.h"
#include "comm/PortKind.h"

using namespace Qt::StringLiterals;

namespace {
QString level(const std::optional<bool> &line) {
    if (!line)
        return u"—"_s;
    return *line ? u"高"_s : u"低"_s;
}
} // namespace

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

void LineControl::sendBreak() {
    try {
        m_comm.sendBreak();
    } catch (const CommError &error) {
        writeStderrLine(error.detail);
    }
}

QString LineControl::breakUnavailable() const {
    if (!m_comm.PortOpen())
        return u"端口未打开"_s;
    if (!m_comm.BreakMissing().isEmpty())
        return linesMissingNote();
    return {};
}

QString LineControl::linesUnavailable() const {
    if (!m_comm.PortOpen())
        return {};
    if (!m_comm.BreakMissing().isEmpty())
        return breakUnavailable();
    if (const QString missing = m_comm.ModemLinesMissing(); !missing.isEmpty())
        return u"此设备没有调制解调器控制线（%1）"_s.arg(missing);
    return {};
}

QString LineControl::statusText() const {
    if (!m_comm.PortOpen())
        return {};
    const ModemLines lines = m_comm.modemLines();
    return u"CTS：%1　DSR：%2　DCD：%3　RI：%4"_s.arg(level(lines.cts), level(lines.dsr),
                                                      level(lines.dcd), level(lines.ri));
}
