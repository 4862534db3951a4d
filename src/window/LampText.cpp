/*
 * Builds the lamp's tooltip from counters and facts handed in by the caller. lampText() picks the
 * case: a port waited for, a closed port or an open one, with the modem lines added when they are
 * known.
 */
#include "window/LampText.h"

#include "capture/LineCounters.h"
#include "window/PortKindText.h"

#include <QCoreApplication>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace {
QString count(qint64 n) {
    // Grouped the same way in both languages: 3,500.
    static const QLocale grouping(QLocale::Chinese, QLocale::China);
    return grouping.toString(n);
}

// Whole seconds as h:mm:ss, the rest cut off: 3,725 s gives 1:02:05. Hours are neither padded nor
// wrapped at 24, and a negative span counts as 0:00:00.
QString duration(qint64 ns) {
    const qint64 s = std::max<qint64>(0, ns / 1'000'000'000);
    return u"%1:%2:%3"_s.arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// No value means the level is unknown, which is shown as a dash and not as low.
QString level(const std::optional<bool> &line) {
    if (!line)
        return u"—"_s;
    return *line ? QCoreApplication::translate("LampText", "高")
                 : QCoreApplication::translate("LampText", "低");
}

QString countersText(const LineCounters &counters, qint64 nowNs, const LampFacts &facts) {
    // The line break belongs to the note, so an empty note leaves no blank line.
    const QString note = facts.listsNote.isEmpty() ? QString() : u'\n' + facts.listsNote;
    if (!counters.isOpen())
        return note.isEmpty() ? QCoreApplication::translate("LampText", "端口未打开")
                              : QCoreApplication::translate("LampText", "端口未打开\n参数：%1%2")
                                    .arg(facts.nextSettings, note);
    const CommPortEvent &port = counters.port();
    // The same words as the port list's tooltip for such an address.
    const QString settings =
        port.settingsApplied ? port.settings : port.settings + settingsNotAppliedText();
    // The strings go into one arg() call, which replaces all its markers in a single pass; a
    // percent sign in the device or settings text is thus not taken for a marker.
    return QCoreApplication::translate(
               "LampText",
               "端口：COM%1（%2）\n参数：%3%4\n已打开：%5\n已接收：%6 字节\n已发送：%7 字节\n"
               "接收速率：%8 字节/秒")
        .arg(port.port)
        .arg(port.device, settings, note, duration(nowNs - port.timeNs),
             count(counters.receivedBytes()), count(counters.sentBytes()),
             count(counters.receivedLastSecond(nowNs)));
}
} // namespace

QString waitingText(qint16 port) {
    return port != 0 ? QCoreApplication::translate("LampText", "等待 COM%1 重新连接…").arg(port)
                     : QString();
}

QString modemLinesText(const ModemLines &lines) {
    return QCoreApplication::translate("LampText", "CTS：%1　DSR：%2　DCD：%3　RI：%4")
        .arg(level(lines.cts), level(lines.dsr), level(lines.dcd), level(lines.ri));
}

QString lampText(const LineCounters &counters, qint64 nowNs, const LampFacts &facts) {
    if (facts.waitingPort != 0)
        return waitingText(facts.waitingPort);
    QString text = countersText(counters, nowNs, facts);
    // Without modem values the whole line is left out.
    if (facts.modem)
        text += u'\n' + modemLinesText(*facts.modem);
    return text;
}
