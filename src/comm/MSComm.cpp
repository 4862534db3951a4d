#include "comm/MSComm.h"

#include "comm/ComPortMap.h"
#include "comm/CommClock.h"
#include "comm/SerialDeviceFactory.h"

#include <algorithm>
#include <limits>
#include <utility>

MSComm::MSComm(QObject *parent)
    : SerialControl(parent) {}

MSComm::~MSComm() {
    // Going away is no loss to report.
    m_state = State::Closed;
    if (m_line)
        disconnect(m_line.get(), nullptr, this, nullptr);
}

QString MSComm::portLabel() const {
    const QString device = m_state == State::Open ? m_device : comPortDevice(m_commPort);
    const QString port = QStringLiteral("COM%1").arg(m_commPort);
    return device.isEmpty() ? port : QStringLiteral("%1 (%2)").arg(port, device);
}

void MSComm::fail(int number, const QString &reason) const {
    throw CommError{number, portLabel() + QLatin1String(": ") + reason};
}

void MSComm::setCommPort(qint16 port) {
    if (m_state == State::Open)
        fail(CommErrorNumber::PortAlreadyOpen, QStringLiteral("cannot change the port while open"));
    if (port < 1)
        throw CommError{CommErrorNumber::NoSuchPort,
                        QStringLiteral("COM%1: no such port number").arg(port)};
    m_commPort = port;
}

void MSComm::setSettings(const QString &settings) {
    CommSettings parsed;
    try {
        parsed = parseCommSettings(settings);
    } catch (const CommError &error) {
        fail(error.number, error.detail);
    }
    if (m_state == State::Open) {
        const QString refused = m_line->apply(parsed);
        if (!refused.isEmpty()) {
            // Back to what the line had, so that the port stays as it was.
            m_line->apply(m_settings);
            fail(CommErrorNumber::SettingRefused, refused);
        }
    }
    m_settings = parsed;
    m_settingsText = settings;
}

void MSComm::setPortOpen(bool open) {
    if (open)
        openPort();
    else
        closePort();
}

void MSComm::openPort() {
    if (m_state == State::Open)
        fail(CommErrorNumber::PortAlreadyOpen, QStringLiteral("the port is open already"));

    const QString device = comPortDevice(m_commPort);
    if (device.isEmpty())
        throw CommError{CommErrorNumber::NoSuchPort,
                        m_commPort > kComPortCount
                            ? QStringLiteral("COM%1: no such port (COM1 to COM%2)")
                                  .arg(m_commPort)
                                  .arg(kComPortCount)
                            : QStringLiteral("COM%1: no serial device for it (KELVORA_COM%1 can "
                                             "name one)")
                                  .arg(m_commPort)};
    const QString label = QStringLiteral("COM%1 (%2): ").arg(m_commPort).arg(device);

    // Parented as well, so that one whose deletion is still pending goes with us.
    std::unique_ptr<SerialDevice> line = createSerialDevice(device);
    line->setParent(this);
    try {
        line->open(m_settings);
    } catch (const CommError &error) {
        throw CommError{error.number, label + error.detail};
    }
    connect(line.get(), &SerialDevice::readyRead, this, &MSComm::onReadyRead);
    connect(line.get(), &SerialDevice::lost, this, &MSComm::onLost);
    m_line = std::move(line);

    m_in.clear();
    m_inHead = 0;
    m_decoder.reset();
    m_device = device;
    m_state = State::Open;
    announce(CommPortEvent::Kind::Opened);
}

void MSComm::announce(CommPortEvent::Kind kind, const QString &reason) {
    Q_EMIT portEvent(
        CommPortEvent{kind, m_commPort, m_device, m_settingsText, reason, commClockNs()});
}

void MSComm::closePort(CommPortEvent::Kind why, const QString &reason) {
    if (m_state == State::Open)
        announce(why, reason);
    m_state = State::Closed;
    if (m_line) {
        disconnect(m_line.get(), nullptr, this, nullptr);
        m_line->close();
        // Not deleted here: closing may come from inside one of its signals.
        m_line.release()->deleteLater();
    }
    m_device.clear();
    // A port opened again starts afresh: nothing left over from the last one.
    m_in.clear();
    m_inHead = 0;
    m_decoder.reset();
}

void MSComm::onLost(const QString &reason) {
    if (m_state != State::Open)
        return;
    const QString detail = portLabel() + QLatin1String(": ") + reason;
    // What arrived before the loss and is not taken yet stays for Input, so
    // that a receive event held back while a message box was open still
    // shows it. The next open starts afresh.
    collect();
    QByteArray unread = std::exchange(m_in, QByteArray());
    const qsizetype head = m_inHead;
    const Utf8StreamDecoder decoder = m_decoder;
    closePort(CommPortEvent::Kind::Lost, reason);
    m_in = std::move(unread);
    m_inHead = head;
    m_decoder = decoder;
    Q_EMIT portLost(detail);
}

void MSComm::setInBufferSize(qint16 size) {
    if (size <= 0)
        fail(CommErrorNumber::InvalidPropertyValue, QStringLiteral("InBufferSize %1").arg(size));
    m_inBufferSize = size;
}

void MSComm::setOutBufferSize(qint16 size) {
    if (size <= 0)
        fail(CommErrorNumber::InvalidPropertyValue, QStringLiteral("OutBufferSize %1").arg(size));
    m_outBufferSize = size;
}

void MSComm::setInputMode(qint32 mode) {
    if (mode != CommInputMode::Text && mode != CommInputMode::Binary)
        fail(CommErrorNumber::InvalidPropertyValue, QStringLiteral("InputMode %1").arg(mode));
    m_inputMode = mode;
}

void MSComm::setInputLen(qint16 length) {
    if (length < 0)
        fail(CommErrorNumber::InvalidPropertyValue, QStringLiteral("InputLen %1").arg(length));
    m_inputLen = length;
}

void MSComm::setSThreshold(qint16 threshold) {
    if (threshold < 0)
        fail(CommErrorNumber::InvalidPropertyValue, QStringLiteral("SThreshold %1").arg(threshold));
    m_sThreshold = threshold;
}

void MSComm::setRThreshold(qint16 threshold) {
    if (threshold < 0)
        fail(CommErrorNumber::InvalidPropertyValue, QStringLiteral("RThreshold %1").arg(threshold));
    m_rThreshold = threshold;
}

int MSComm::InBufferCount() const {
    const qint64 count = waiting() + (m_line ? m_line->bytesAvailable() : 0);
    return int(std::min<qint64>(count, std::numeric_limits<int>::max()));
}

void MSComm::setInBufferCount(qint16 count) {
    if (count != 0)
        fail(CommErrorNumber::InvalidPropertyValue,
             QStringLiteral("InBufferCount can only be set to 0, not %1").arg(count));
    discardInput();
}

void MSComm::discardInput() {
    // Through collect: discarded bytes crossed the line all the same.
    collect();
    m_in.clear();
    m_inHead = 0;
    // A character cut by the discard must not join the next bytes.
    m_decoder.reset();
}

void MSComm::collect() {
    if (!m_line || m_line->bytesAvailable() == 0)
        return;
    const QByteArray got = m_line->read(m_line->bytesAvailable());
    Q_EMIT received(got, commClockNs());
    if (m_inHead == m_in.size()) {
        m_in = got;
        m_inHead = 0;
    } else {
        m_in.append(got);
    }
}

void MSComm::onReadyRead() {
    // Repeats when bytes came while OnComm ran (a handler inside a modal
    // dialog): QSerialPort does not signal again for them.
    while (m_state == State::Open && m_line->bytesAvailable() > 0) {
        collect();
        if (m_rThreshold < 1 || waiting() == 0)
            return;
        m_commEvent = CommEventCode::Receive;
        Q_EMIT OnComm();
    }
}

QVariant MSComm::Input() {
    collect();
    qsizetype n = waiting();
    if (m_inputLen > 0)
        n = std::min<qsizetype>(n, m_inputLen);
    QByteArray taken;
    if (m_inHead == 0 && n == m_in.size()) {
        taken = std::exchange(m_in, QByteArray());
    } else {
        taken = m_in.sliced(m_inHead, n);
        m_inHead += n;
        if (m_inHead == m_in.size()) {
            m_in.clear();
            m_inHead = 0;
        } else if (m_inHead * 2 >= m_in.size()) {
            m_in.remove(0, m_inHead);
            m_inHead = 0;
        }
    }
    if (m_inputMode == CommInputMode::Text)
        return QVariant(m_decoder.decode(taken));
    // Bytes of a character left unfinished by a text read come out here.
    if (const QByteArray pending = m_decoder.takePending(); !pending.isEmpty())
        taken.prepend(pending);
    return QVariant(taken);
}

void MSComm::write(const QByteArray &bytes) {
    if (m_state != State::Open)
        fail(CommErrorNumber::PortNotOpen, QStringLiteral("the port is not open"));
    const qint64 pending = m_line->bytesToWrite();
    if (bytes.size() + pending > kOutputBound)
        fail(CommErrorNumber::OutputBufferFull,
             QStringLiteral("%1 bytes would pass the %2 bytes allowed unsent (%3 unsent)")
                 .arg(bytes.size())
                 .arg(kOutputBound)
                 .arg(pending));
    if (bytes.isEmpty())
        return;
    try {
        m_line->write(bytes);
    } catch (const CommError &error) {
        fail(error.number, error.detail);
    }
    Q_EMIT sent(bytes, commClockNs());
}

void MSComm::setOutput(const QString &text) {
    write(text.toUtf8());
}

void MSComm::setOutput(const QByteArray &bytes) {
    write(bytes);
}

qint64 MSComm::OutBufferCount() const {
    return m_state == State::Open ? m_line->bytesToWrite() : 0;
}
