/*
 * Turns the text of a log capture into structured lines that tests can compare. parseCaptureLog
 * matches the stamp that opens a line first, then tries the remainder as data and after that as an
 * event, and gives up at the first line that fits neither, leaving the reason in error. The lines
 * read before that stay in the result, so callers check error first. The queries of CaptureLog
 * then work on the parsed lines alone.
 */
#include "CaptureLogParser.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

CaptureLog parseCaptureLog(const QByteArray &text) {
    static const QRegularExpression times(
        uR"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d) +(\d+)\.(\d{3}) (.*)$)"_s);
    static const QRegularExpression data(
        uR"(^(RX|TX)(\+?) +(\d+) ((?:[0-9A-F]{2}(?: |$))*) *\|(.*)\|$)"_s);
    static const QRegularExpression event(uR"(^--  ([A-Z]+)(?: (.*))?$)"_s);

    CaptureLog log;
    if (!text.isEmpty() && !text.endsWith('\n')) {
        log.error = u"the last line is not ended"_s;
        return log;
    }
    const QList<QByteArray> lines = text.split('\n');
    // The ended text splits into one element more than it has lines, the empty one after the last
    // '\n', so the loop stops short of it. An empty text gives no lines and no error.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        const auto fail = [&](const QString &why) {
            log.error = u"line %1: %2: %3"_s.arg(i + 1).arg(why, line);
        };
        const QRegularExpressionMatch t = times.match(line);
        if (!t.hasMatch()) {
            fail(u"no times"_s);
            return log;
        }
        CaptureLogLine parsed;
        parsed.local = QDateTime::fromString(t.captured(1), Qt::ISODateWithMs);
        if (!parsed.local.isValid()) {
            fail(u"bad local time"_s);
            return log;
        }
        parsed.sinceStartMs = t.captured(2).toLongLong() * 1000 + t.captured(3).toInt();
        const QString rest = t.captured(4);
        if (const QRegularExpressionMatch d = data.match(rest); d.hasMatch()) {
            parsed.direction = d.captured(1) + d.captured(2);
            const int count = d.captured(3).toInt();
            parsed.bytes = QByteArray::fromHex(d.captured(4).toLatin1());
            parsed.rendering = d.captured(5);
            // The count is checked against both columns: "RX 3 61 7C 62 |a|b|" needs three bytes
            // and three characters.
            if (parsed.bytes.size() != count || parsed.rendering.size() != count || count == 0 ||
                count > 32) {
                fail(u"count, hex and text disagree"_s);
                return log;
            }
        } else if (const QRegularExpressionMatch e = event.match(rest); e.hasMatch()) {
            parsed.direction = u"--"_s;
            parsed.event = e.captured(1);
            parsed.eventText = e.captured(2);
        } else {
            fail(u"neither data nor event"_s);
            return log;
        }
        log.lines.append(parsed);
    }
    return log;
}

QList<QByteArray> CaptureLog::frames(const QString &direction) const {
    QList<QByteArray> result;
    for (const CaptureLogLine &line : lines) {
        if (line.direction == direction)
            result.append(line.bytes);
        else if (line.direction == direction + u'+' && !result.isEmpty())
            result.last().append(line.bytes);
    }
    return result;
}

QList<CaptureLogLine> CaptureLog::events() const {
    QList<CaptureLogLine> result;
    for (const CaptureLogLine &line : lines) {
        if (line.direction == u"--"_s)
            result.append(line);
    }
    return result;
}

QByteArray CaptureLog::bytes(const QString &direction) const {
    QByteArray result;
    for (const QByteArray &frame : frames(direction))
        result += frame;
    return result;
}
