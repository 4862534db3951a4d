/*
 * Turns capture events into the lines of a text log, appended to a buffer the caller owns and
 * writes out. Events enter through add: received bytes gather in m_held until a line fills or the
 * frame ends, while sends and port events first flush what is held, so the lines keep the order of
 * the events. Every line is built by dataLine or portLine, and both begin with appendTimes, whose
 * cached strings carry over from line to line. Call start first and stop last; nothing here locks,
 * so calls must not overlap.
 */
#include "capture/CaptureLogFormat.h"
#include "version/KelvoraVersion.h"

#include "core/FrameGap.h"
#include "core/HexForm.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Whatever a device path or a detail holds, the line stays one line.
QByteArray oneLine(const QString &text) {
    QByteArray utf8 = text.toUtf8();
    for (char &c : utf8) {
        // The cast matters where char is signed: bytes of multi-byte UTF-8 would be negative there
        // and all turn into '?'.
        if (uchar(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return utf8;
}

struct LineTables {
    char hex[256][3]; // "XX "
    char text[256];   // the byte, or '.' for all but printable ASCII
};

const LineTables &lineTables() {
    static const LineTables tables = [] {
        LineTables t{};
        for (int b = 0; b < 256; ++b) {
            t.hex[b][0] = hexDigit(unsigned(b) >> 4);
            // The whole byte goes in, so this relies on hexDigit using only the low four bits.
            t.hex[b][1] = hexDigit(unsigned(b));
            t.hex[b][2] = ' ';
            t.text[b] = b >= 0x20 && b < 0x7F ? char(b) : '.';
        }
        return t;
    }();
    return tables;
}

// Rounds down where plain division rounds toward zero: -1500 by 1000 gives -2, not -1. The
// milliseconds left over, here 500, thus stay within 0 to 999 for wall times before 1970 too.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
} // namespace

CaptureLogFormat::CaptureLogFormat(qint64 startNs, qint64 startWallMs)
    : m_startNs(startNs)
    , m_startWallMs(startWallMs) {}

QString CaptureLogFormat::describe(const CapturePort &port) {
    QString text = u"COM%1"_s.arg(port.number);
    if (!port.device.isEmpty())
        text += u' ' + port.device;
    if (!port.settings.isEmpty())
        text += u' ' + port.settings;
    return text;
}

void CaptureLogFormat::appendTimes(qint64 timeNs, QByteArray &out) {
    // An event stamped before the start counts as 0, so the result never matches the initial -1 of
    // m_cachedMs.
    const qint64 sinceStartMs = std::max<qint64>(0, (timeNs - m_startNs) / 1'000'000);
    // The lines of one read share their times: a flood asks for the same
    // millisecond many times over.
    if (sinceStartMs == m_cachedMs) {
        out += m_cachedTimes;
        return;
    }
    const qint64 wallMs = m_startWallMs + sinceStartMs;
    const qint64 second = floorDiv(wallMs, 1000);
    if (second != m_cachedSecond) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime);
        const QDate date = local.date();
        const QTime time = local.time();
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", date.year(),
                      date.month(), date.day(), time.hour(), time.minute(), time.second());
        m_cachedDate = buffer;
        const int offset = local.offsetFromUtc();
        // The sign is taken apart first, or an offset under an hour would lose it: -1800 s gives
        // "-00:30".
        const int absOffset = offset < 0 ? -offset : offset;
        std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", offset < 0 ? '-' : '+',
                      absOffset / 3600, absOffset / 60 % 60);
        m_cachedOffset = buffer;
        m_cachedSecond = second;
    }
    // With a start at wall time 1000900 ms and 1234 ms gone, wallMs is 1002134: the second is
    // 1002, the fraction ".134" and the elapsed column "1.234", padded on the left.
    char buffer[48];
    const int n =
        std::snprintf(buffer, sizeof buffer, ".%03d%s %6lld.%03d ", int(wallMs - second * 1000),
                      m_cachedOffset.constData(), static_cast<long long>(sinceStartMs / 1000),
                      int(sinceStartMs % 1000));
    m_cachedTimes = m_cachedDate;
    m_cachedTimes.append(buffer, n);
    m_cachedMs = sinceStartMs;
    out += m_cachedTimes;
}

// Takes at most kLineBytes bytes, as the padding length would go negative beyond that, and a
// direction of two or three characters.
void CaptureLogFormat::dataLine(qint64 timeNs, const char *direction, QByteArrayView bytes,
                                QByteArray &out) {
    appendTimes(timeNs, out);
    // "RX  32 ": the direction in three columns, the count in two.
    char head[7] = {direction[0], direction[1], direction[2] ? direction[2] : ' ', ' ', ' ',
                    ' ',          ' '};
    const int count = int(bytes.size());
    if (count >= 10)
        head[4] = char('0' + count / 10);
    head[5] = char('0' + count % 10);
    out.append(head, sizeof head);
    // For 10 bytes that is 95 of hex, 2 for " |", 10 of text and 2 for the bar and newline: 109,
    // each of them filled in below. The pointer is taken only after the resize, which may move the
    // buffer.
    const qsizetype at = out.size();
    // Hex padded to a full line, so that the text column lines up.
    out.resize(at + kLineBytes * 3 - 1 + 2 + bytes.size() + 2);
    char *p = out.data() + at;
    const LineTables &tables = lineTables();
    const auto *in = reinterpret_cast<const uchar *>(bytes.data());
    // Each byte as "XX " from a table, a line being the hot path of a flood.
    for (qsizetype i = 0; i < bytes.size(); ++i, p += 3)
        std::memcpy(p, tables.hex[in[i]], 3);
    std::memset(p, ' ', size_t(kLineBytes - bytes.size()) * 3);
    // Steps back over the last pair's trailing space, which the hex column's 95 characters leave
    // out.
    p += (kLineBytes - bytes.size()) * 3 - 1;
    *p++ = ' ';
    *p++ = '|';
    for (qsizetype i = 0; i < bytes.size(); ++i)
        *p++ = tables.text[in[i]];
    *p++ = '|';
    *p++ = '\n';
}

void CaptureLogFormat::portLine(qint64 timeNs, const char *what, const QString &text,
                                QByteArray &out) {
    appendTimes(timeNs, out);
    out += "--  ";
    out += what;
    if (!text.isEmpty()) {
        out += ' ';
        out += oneLine(text);
    }
    out += '\n';
}

void CaptureLogFormat::start(const CapturePort &port, bool open, QByteArray &out) {
    QString text = u"Kelvora " KELVORA_VERSION ", "_s;
    if (open) {
        text += describe(port) + u" open"_s;
        m_lastOpened = port;
        m_haveLastOpened = true;
    } else {
        text += u"no port open"_s;
    }
    portLine(m_startNs, "START", text, out);
}

void CaptureLogFormat::stop(qint64 timeNs, QByteArray &out) {
    endFrame(out);
    // The time never falls behind the last received bytes, so STOP does not appear earlier than
    // the data above it.
    portLine(std::max(timeNs, m_lastReceivedNs), "STOP", {}, out);
}

void CaptureLogFormat::endFrame(QByteArray &out) {
    // Nothing is held when the frame's length is a multiple of 32, its last line being out
    // already; the flags still need resetting.
    if (!m_held.isEmpty())
        dataLine(m_heldNs, m_frameContinues ? "RX+" : "RX", m_held, out);
    m_held.clear();
    m_frameOpen = false;
    m_frameContinues = false;
}

void CaptureLogFormat::received(qint64 timeNs, QByteArrayView bytes, QByteArray &out) {
    if (bytes.isEmpty())
        return;
    // The gap is measured from the previous read, not from the frame's start, so a steady stream
    // stays one frame however long it lasts.
    if (m_frameOpen && beginsFrame(m_lastReceivedNs, timeNs))
        endFrame(out);
    m_frameOpen = true;
    m_lastReceivedNs = timeNs;
    // A read of 40 bytes writes 32 as "RX" and holds 8. If 30 more follow in the same frame, 24
    // complete an "RX+" line stamped with the first read's time, and 6 are held under the
    // second's. A full m_held is emptied at once, so take is at least 1 and the loop ends.
    while (!bytes.isEmpty()) {
        if (m_held.isEmpty())
            m_heldNs = timeNs;
        const qsizetype take = std::min<qsizetype>(kLineBytes - m_held.size(), bytes.size());
        // A full line with nothing held before it skips the copy into m_held.
        if (m_held.isEmpty() && take == kLineBytes) {
            dataLine(timeNs, m_frameContinues ? "RX+" : "RX", bytes.first(take), out);
            m_frameContinues = true;
        } else {
            m_held.append(bytes.first(take));
            if (m_held.size() == kLineBytes) {
                dataLine(m_heldNs, m_frameContinues ? "RX+" : "RX", m_held, out);
                m_held.clear();
                m_frameContinues = true;
            }
        }
        bytes = bytes.sliced(take);
    }
}

void CaptureLogFormat::sent(qint64 timeNs, QByteArrayView bytes, QByteArray &out) {
    // Even an empty send ends the received frame, though it writes no line; bytes received
    // afterwards start a new "RX".
    endFrame(out);
    bool first = true;
    while (!bytes.isEmpty()) {
        const qsizetype take = std::min<qsizetype>(kLineBytes, bytes.size());
        dataLine(timeNs, first ? "TX" : "TX+", bytes.first(take), out);
        bytes = bytes.sliced(take);
        first = false;
    }
}

void CaptureLogFormat::add(const CaptureEvent &event, QByteArray &out) {
    switch (event.kind) {
    case CaptureEvent::Kind::Received:
        received(event.timeNs, event.bytes, out);
        return;
    case CaptureEvent::Kind::Sent:
        sent(event.timeNs, event.bytes, out);
        return;
    case CaptureEvent::Kind::Opened: {
        endFrame(out);
        // Settings are not compared, so the same port reopened at another speed is an OPEN.
        // Closing keeps m_lastOpened, which lets a SWITCH be seen across a CLOSE; it is replaced
        // only after the text has named the old port.
        const bool other = m_haveLastOpened && (m_lastOpened.number != event.port.number ||
                                                m_lastOpened.device != event.port.device);
        QString text = describe(event.port);
        if (other)
            text += u" (was "_s + describe(m_lastOpened) + u')';
        portLine(event.timeNs, other ? "SWITCH" : "OPEN", text, out);
        m_lastOpened = event.port;
        m_haveLastOpened = true;
        return;
    }
    case CaptureEvent::Kind::Closed:
        endFrame(out);
        portLine(event.timeNs, "CLOSE", describe(event.port), out);
        return;
    case CaptureEvent::Kind::Lost:
        endFrame(out);
        portLine(event.timeNs, "LOST",
                 event.detail.isEmpty() ? describe(event.port)
                                        : describe(event.port) + u": "_s + event.detail,
                 out);
        return;
    case CaptureEvent::Kind::Note:
        endFrame(out);
        portLine(event.timeNs, "NOTE", event.detail, out);
        return;
    }
}
