/*
 * Stands in for a serial port in memory, so a test can script the line and then check what was
 * asked of it. The control operations defined here first go through record(), which logs the entry
 * and may throw, and only then check or change state, so a failure told in advance leaves the
 * state as it was. Bytes come in through feed(), wait in a queue and leave through Input(), while
 * output() keeps what was written. The open flag decides which signals go out and whether writes
 * are taken. Signals are emitted from inside the calls, so directly connected slots run before the
 * call returns.
 */
#include "FakeSerialControl.h"

#include "comm/CommClock.h"
#include "comm/CommSettings.h"

#include <algorithm>
#include <utility>

namespace {
QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString hexList(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
} // namespace

FakeSerialControl::FakeSerialControl(QObject *parent)
    : SerialControl(parent) {}

// Goes by the trailing question mark, so breaks stay in the list, as do sets that threw.
QStringList FakeSerialControl::setsLogged() const {
    QStringList sets;
    for (const QString &entry : m_log) {
        if (!entry.endsWith(QLatin1Char('?')))
            sets.append(entry);
    }
    return sets;
}

// Rules add up instead of replacing each other: for one entry the earliest matching rule with
// throws left wins.
void FakeSerialControl::failOn(const QString &operation, int number, int times) {
    m_failures.append({operation, number, times});
}

// Const because the getters log too, hence the mutable log and failure list. The entry is appended
// before the rules are looked at, so a failed operation still shows in the log. A rule for
// "PortOpen" matches "PortOpen=true" and "PortOpen?", but not a longer name that merely begins the
// same way.
void FakeSerialControl::record(const QString &entry) const {
    m_log.append(entry);
    for (qsizetype i = 0; i < m_failures.size(); ++i) {
        Failure &f = m_failures[i];
        const bool matches = entry == f.operation ||
                             entry.startsWith(f.operation + QLatin1Char('=')) ||
                             entry == f.operation + QLatin1Char('?');
        if (!matches || f.times == 0)
            continue;
        // With times 2 the count goes 2, 1, 0: two matching operations throw and the third passes.
        // A negative count is never lowered, so it throws until the failures are cleared.
        if (f.times > 0)
            --f.times;
        throw CommError{f.number, QStringLiteral("fake failure of ") + entry};
    }
}

qint16 FakeSerialControl::CommPort() const {
    record(QStringLiteral("CommPort?"));
    return m_commPort;
}

// The open check comes first, so port 0 on an open control gives PortAlreadyOpen, not NoSuchPort.
void FakeSerialControl::setCommPort(qint16 port) {
    record(QStringLiteral("CommPort=%1").arg(port));
    if (m_open)
        throw CommError{CommErrorNumber::PortAlreadyOpen, QStringLiteral("port is open")};
    if (port < 1)
        throw CommError{CommErrorNumber::NoSuchPort, QStringLiteral("port number below 1")};
    m_commPort = port;
}

QString FakeSerialControl::Settings() const {
    record(QStringLiteral("Settings?"));
    return m_settings;
}

void FakeSerialControl::setSettings(const QString &settings) {
    record(QStringLiteral("Settings=") + settings);
    parseCommSettings(settings); // refuses what the real control refuses (380)
    // While closed there is no device to ask, so a setting it would refuse is kept until the port
    // is opened.
    if (m_open) {
        if (m_deviceRefuses && m_deviceRefuses(settings))
            throw CommError{CommErrorNumber::SettingRefused,
                            QStringLiteral("device refused ") + settings};
        m_acceptedSettings = settings;
    }
    m_settings = settings;
}

bool FakeSerialControl::PortOpen() const {
    record(QStringLiteral("PortOpen?"));
    return m_open;
}

void FakeSerialControl::setPortOpen(bool open) {
    record(QStringLiteral("PortOpen=") + boolText(open));
    if (!open) {
        // Announced before the flag drops, and only if the port was open: closing twice gives one
        // Closed event, though the queue is cleared both times.
        if (m_open)
            announce(CommPortEvent::Kind::Closed);
        m_open = false;
        m_in.clear();
        m_pending = 0;
        m_decoder.reset();
        return;
    }
    if (m_open)
        throw CommError{CommErrorNumber::PortAlreadyOpen, QStringLiteral("already open")};
    if (const auto it = m_portErrors.constFind(m_commPort); it != m_portErrors.cend())
        throw CommError{*it, QStringLiteral("port %1 told to fail").arg(m_commPort)};
    if (m_deviceRefuses && m_deviceRefuses(m_settings)) {
        // Falls back to the last settings taken while keeping the refused text for the error. With
        // "9600,N,8,1" accepted and "9600,E,8,1" set while closed, a refused open leaves
        // "9600,N,8,1" and the port closed.
        const QString refused = std::exchange(m_settings, m_acceptedSettings);
        throw CommError{CommErrorNumber::SettingRefused,
                        QStringLiteral("device refused ") + refused};
    }
    m_acceptedSettings = m_settings;
    m_open = true;
    // Only the decoder starts afresh; bytes fed while closed stay queued and can be read now.
    m_decoder.reset();
    announce(CommPortEvent::Kind::Opened);
}

void FakeSerialControl::announce(CommPortEvent::Kind kind, const QString &reason) {
    Q_EMIT portEvent(
        CommPortEvent{kind, m_commPort, deviceName(m_commPort), m_settings, reason, commClockNs()});
}

qint16 FakeSerialControl::InBufferSize() const {
    record(QStringLiteral("InBufferSize?"));
    return m_inBufferSize;
}

void FakeSerialControl::setInBufferSize(qint16 size) {
    record(QStringLiteral("InBufferSize=%1").arg(size));
    m_inBufferSize = size;
}

qint16 FakeSerialControl::OutBufferSize() const {
    record(QStringLiteral("OutBufferSize?"));
    return m_outBufferSize;
}

void FakeSerialControl::setOutBufferSize(qint16 size) {
    record(QStringLiteral("OutBufferSize=%1").arg(size));
    m_outBufferSize = size;
}

qint32 FakeSerialControl::InputMode() const {
    record(QStringLiteral("InputMode?"));
    return m_inputMode;
}

void FakeSerialControl::setInputMode(qint32 mode) {
    record(QStringLiteral("InputMode=%1").arg(mode));
    m_inputMode = mode;
}

qint16 FakeSerialControl::InputLen() const {
    record(QStringLiteral("InputLen?"));
    return m_inputLen;
}

void FakeSerialControl::setInputLen(qint16 length) {
    record(QStringLiteral("InputLen=%1").arg(length));
    m_inputLen = length;
}

int FakeSerialControl::InBufferCount() const {
    record(QStringLiteral("InBufferCount?"));
    // Counted before the hook runs: with 3 bytes waiting and a hook that feeds 2, this returns 3,
    // while an unlimited Input then takes 5.
    const int count = int(m_in.size());
    if (afterInBufferCountRead)
        afterInBufferCountRead();
    return count;
}

// Only 0 has an effect, emptying the queue and the decoder; other values are just logged.
void FakeSerialControl::setInBufferCount(qint16 count) {
    record(QStringLiteral("InBufferCount=%1").arg(count));
    if (count == 0) {
        m_in.clear();
        m_decoder.reset();
    }
}

qint16 FakeSerialControl::SThreshold() const {
    record(QStringLiteral("SThreshold?"));
    return m_sThreshold;
}

void FakeSerialControl::setSThreshold(qint16 threshold) {
    record(QStringLiteral("SThreshold=%1").arg(threshold));
    m_sThreshold = threshold;
}

qint16 FakeSerialControl::RThreshold() const {
    record(QStringLiteral("RThreshold?"));
    return m_rThreshold;
}

void FakeSerialControl::setRThreshold(qint16 threshold) {
    record(QStringLiteral("RThreshold=%1").arg(threshold));
    m_rThreshold = threshold;
}

// Takes the smallest of what waits, InputLen (0 means no limit) and the cap: 10 waiting, InputLen
// 4 and cap 3 give 3 bytes and leave 7.
QVariant FakeSerialControl::Input() {
    record(QStringLiteral("Input?"));
    qsizetype n = m_in.size();
    if (m_inputLen > 0)
        n = std::min<qsizetype>(n, m_inputLen);
    if (m_inputCap >= 0)
        n = std::min<qsizetype>(n, m_inputCap);
    QByteArray taken = m_in.left(n);
    m_in.remove(0, n);
    if (m_inputMode == CommInputMode::Text)
        return QVariant(m_decoder.decode(taken));
    // Bytes an earlier Text read left in the decoder go first, so changing to Binary keeps their
    // order. They come on top of the InputLen limit.
    taken.prepend(m_decoder.takePending());
    return QVariant(taken);
}

void FakeSerialControl::output(const QByteArray &bytes, const QString &entry) {
    record(entry);
    if (!m_open)
        throw CommError{CommErrorNumber::PortNotOpen, QStringLiteral("port is not open")};
    // The unsent count is the one the test set; writes don't raise it. A write that exactly
    // reaches the bound is taken, one byte more throws and is not kept in the written list.
    if (m_pending + bytes.size() > kOutputBound)
        throw CommError{CommErrorNumber::OutputBufferFull, QStringLiteral("output bound")};
    m_written.append(bytes);
    if (!bytes.isEmpty())
        Q_EMIT sent(bytes, commClockNs());
}

void FakeSerialControl::setOutput(const QString &text) {
    output(text.toUtf8(), QStringLiteral("Output=text:") + text);
}

void FakeSerialControl::setOutput(const QByteArray &bytes) {
    output(bytes, QStringLiteral("Output=bytes:") + hexList(bytes));
}

qint64 FakeSerialControl::OutBufferCount() const {
    record(QStringLiteral("OutBufferCount?"));
    return m_pending;
}

qint16 FakeSerialControl::CommEvent() const {
    record(QStringLiteral("CommEvent?"));
    return m_commEvent;
}

// Queues even while closed, but then emits nothing. The threshold works as a switch: above 0, one
// call raises OnComm once, however many bytes wait. The event code is set before the signal so
// that a handler can read it.
void FakeSerialControl::feed(const QByteArray &bytes) {
    m_in.append(bytes);
    if (m_open && !bytes.isEmpty())
        Q_EMIT received(bytes, commClockNs());
    if (m_open && m_rThreshold > 0 && !m_in.isEmpty()) {
        m_commEvent = CommEventCode::Receive;
        Q_EMIT OnComm();
    }
}

void FakeSerialControl::raiseEvent(qint16 code) {
    m_commEvent = code;
    Q_EMIT OnComm();
}

void FakeSerialControl::losePort(const QString &detail) {
    // As MSComm: what was not taken yet stays for Input.
    if (m_open)
        announce(CommPortEvent::Kind::Lost, detail);
    // Cleared before portLost, so a handler of that signal finds the port closed and may open it
    // again. portLost is emitted even if the port was closed already; the Lost event is not.
    m_open = false;
    Q_EMIT portLost(detail);
}

bool FakeSerialControl::DTREnable() const {
    record(QStringLiteral("DTREnable?"));
    return m_dtr;
}

void FakeSerialControl::setDTREnable(bool on) {
    record(QStringLiteral("DTREnable=") + boolText(on));
    m_dtr = on;
}

bool FakeSerialControl::RTSEnable() const {
    record(QStringLiteral("RTSEnable?"));
    return m_rts;
}

void FakeSerialControl::setRTSEnable(bool on) {
    record(QStringLiteral("RTSEnable=") + boolText(on));
    m_rts = on;
}

void FakeSerialControl::sendBreak(int ms) {
    record(ms == kBreakMs ? QStringLiteral("sendBreak") : QStringLiteral("sendBreak=%1").arg(ms));
    if (!m_open)
        throw CommError{CommErrorNumber::PortNotOpen, QStringLiteral("port is closed")};
}
