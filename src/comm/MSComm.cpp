#include "comm/MSComm.h"

#include "comm/ComPortMap.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

const QString kDialoutHint = QStringLiteral(
    "; serial devices belong to the group dialout: sudo usermod -aG dialout \"$USER\", "
    "then log in again");

QSerialPort::Parity qtParity(CommSettings::Parity parity) {
    switch (parity) {
    case CommSettings::Parity::None:
        return QSerialPort::NoParity;
    case CommSettings::Parity::Odd:
        return QSerialPort::OddParity;
    case CommSettings::Parity::Even:
        return QSerialPort::EvenParity;
    case CommSettings::Parity::Mark:
        return QSerialPort::MarkParity;
    case CommSettings::Parity::Space:
        return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits qtStopBits(CommSettings::StopBits stopBits) {
    switch (stopBits) {
    case CommSettings::StopBits::One:
        return QSerialPort::OneStop;
    case CommSettings::StopBits::OneAndHalf:
        return QSerialPort::OneAndHalfStop;
    case CommSettings::StopBits::Two:
        return QSerialPort::TwoStop;
    }
    return QSerialPort::OneStop;
}

QString stopBitsText(CommSettings::StopBits stopBits) {
    switch (stopBits) {
    case CommSettings::StopBits::One:
        return QStringLiteral("1");
    case CommSettings::StopBits::OneAndHalf:
        return QStringLiteral("1.5");
    case CommSettings::StopBits::Two:
        return QStringLiteral("2");
    }
    return {};
}

// Qt's own text for these errors carries a stale errno after a hang-up.
QString lossReason(QSerialPort::SerialPortError error, const QString &qtText) {
    switch (error) {
    case QSerialPort::ReadError:
        return QStringLiteral("the device went away (read failed)");
    case QSerialPort::WriteError:
        return QStringLiteral("the device went away (write failed)");
    case QSerialPort::ResourceError:
        return QStringLiteral("the device went away");
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("the device is gone");
    default:
        return QStringLiteral("the device failed: ") + qtText;
    }
}

} // namespace

MSComm::MSComm(QObject *parent)
    : SerialControl(parent) {
    // 0: QSerialPort reads all the device gives; a limit would leave bytes in
    // the driver, where a real UART drops them.
    m_port.setReadBufferSize(0);
    connect(&m_port, &QSerialPort::readyRead, this, &MSComm::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &MSComm::onError);
    m_deviceCheck.setInterval(kDeviceCheckMs);
    connect(&m_deviceCheck, &QTimer::timeout, this, &MSComm::checkDevice);
}

MSComm::~MSComm() {
    // Going away is no loss to report.
    m_state = State::Closed;
    disconnect(&m_port, nullptr, this, nullptr);
    if (m_port.isOpen())
        m_port.close();
    m_lock.release();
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
        const QString refused = applySettings(parsed);
        if (!refused.isEmpty()) {
            // Back to what the line had, so that the port stays as it was.
            applySettings(m_settings);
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

QString MSComm::applySettings(const CommSettings &settings) {
    m_applyingSettings = true;
    const auto done = qScopeGuard([this] { m_applyingSettings = false; });
    const auto refused = [this](const QString &what) {
        return QStringLiteral("the device refused %1 (%2)").arg(what, m_port.errorString());
    };
    if (!m_port.setBaudRate(settings.baud))
        return refused(QStringLiteral("%1 baud").arg(settings.baud));
    if (!m_port.setDataBits(QSerialPort::DataBits(settings.dataBits)))
        return refused(QStringLiteral("%1 data bits").arg(settings.dataBits));
    if (!m_port.setParity(qtParity(settings.parity)))
        return refused(QStringLiteral("parity %1").arg(QLatin1Char(char(settings.parity))));
    if (!m_port.setStopBits(qtStopBits(settings.stopBits)))
        return refused(QStringLiteral("%1 stop bits").arg(stopBitsText(settings.stopBits)));
    return {};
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

    // Errors QSerialPort signals while opening are answered here, not as a loss.
    m_state = State::Opening;
    const auto notOpened = qScopeGuard([this] {
        if (m_state == State::Opening)
            m_state = State::Closed;
    });

    if (const std::optional<CommError> refused = m_lock.claim(device)) {
        QString reason = refused->detail;
        if (refused->number == CommErrorNumber::PermissionDenied)
            reason += kDialoutHint;
        throw CommError{refused->number, label + reason};
    }

    // QSerialPort applies its stored line settings while opening and does not
    // fail there when a pty ignores one of them, so it opens at a setting
    // every device takes and ours are applied afterwards, each one checked.
    m_port.setPortName(device);
    m_port.setBaudRate(9600);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = m_port.error();
        QString reason = m_port.errorString();
        m_lock.release();
        // QSerialPort's error cannot tell a held device from a forbidden one.
        const QByteArray path = QFile::encodeName(device);
        int number = CommErrorNumber::DeviceFailure;
        if (!QFileInfo::exists(device) || error == QSerialPort::DeviceNotFoundError) {
            number = CommErrorNumber::NoSuchPort;
        } else if (::access(path.constData(), R_OK | W_OK) != 0) {
            number = CommErrorNumber::PermissionDenied;
            reason += kDialoutHint;
        } else if (error == QSerialPort::PermissionError) {
            number = CommErrorNumber::PortAlreadyOpen;
            reason = QStringLiteral("held by another program (%1)").arg(reason);
        }
        throw CommError{number, label + reason};
    }

    if (const QString refused = applySettings(m_settings); !refused.isEmpty()) {
        m_port.close();
        m_lock.release();
        throw CommError{CommErrorNumber::SettingRefused, label + refused};
    }

    m_in.clear();
    m_inHead = 0;
    m_decoder.reset();
    m_device = device;
    m_state = State::Open;
    m_deviceCheck.start();
}

void MSComm::closePort() {
    m_state = State::Closed;
    m_deviceCheck.stop();
    if (m_port.isOpen())
        m_port.close();
    m_lock.release();
    m_device.clear();
    // A port opened again starts afresh: nothing left over from the last one.
    m_in.clear();
    m_inHead = 0;
    m_decoder.reset();
}

void MSComm::lose(const QString &reason) {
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
    closePort();
    m_in = std::move(unread);
    m_inHead = head;
    m_decoder = decoder;
    Q_EMIT portLost(detail);
}

void MSComm::onError(QSerialPort::SerialPortError error) {
    if (m_state != State::Open || m_applyingSettings)
        return;
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError ||
        error == QSerialPort::UnsupportedOperationError)
        return;
    // At once: after a hang-up QSerialPort repeats ReadError without end while
    // the port stays open.
    lose(lossReason(error, m_port.errorString()));
}

void MSComm::checkDevice() {
    if (m_state == State::Open && !QFileInfo::exists(m_device))
        lose(QStringLiteral("the device file is gone"));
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
    const qint64 count = waiting() + (m_state == State::Open ? m_port.bytesAvailable() : 0);
    return int(std::min<qint64>(count, std::numeric_limits<int>::max()));
}

void MSComm::setInBufferCount(qint16 count) {
    if (count != 0)
        fail(CommErrorNumber::InvalidPropertyValue,
             QStringLiteral("InBufferCount can only be set to 0, not %1").arg(count));
    discardInput();
}

void MSComm::discardInput() {
    if (m_state == State::Open)
        m_port.readAll();
    m_in.clear();
    m_inHead = 0;
    // A character cut by the discard must not join the next bytes.
    m_decoder.reset();
}

void MSComm::collect() {
    if (m_state != State::Open || m_port.bytesAvailable() == 0)
        return;
    const QByteArray got = m_port.readAll();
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
    while (m_state == State::Open && m_port.bytesAvailable() > 0) {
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
    const qint64 pending = m_port.bytesToWrite();
    if (bytes.size() + pending > kOutputBound)
        fail(CommErrorNumber::OutputBufferFull,
             QStringLiteral("%1 bytes would pass the %2 bytes allowed unsent (%3 unsent)")
                 .arg(bytes.size())
                 .arg(kOutputBound)
                 .arg(pending));
    if (bytes.isEmpty())
        return;
    if (m_port.write(bytes) != bytes.size())
        fail(CommErrorNumber::DeviceFailure, m_port.errorString());
}

void MSComm::setOutput(const QString &text) {
    write(text.toUtf8());
}

void MSComm::setOutput(const QByteArray &bytes) {
    write(bytes);
}

qint64 MSComm::OutBufferCount() const {
    return m_state == State::Open ? m_port.bytesToWrite() : 0;
}
