#include "comm/local/LocalSerialDevice.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <utility>

namespace {

QString groupName(gid_t gid) {
    const group *entry = ::getgrgid(gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}

QString userName(uid_t uid) {
    const passwd *entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

// What would let this user in: joining the device's group (dialout, for the
// serial devices of Debian) when that group may read and write it; otherwise
// who owns the device, since no group to join would help.
QString permissionHint(const QString &path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    const bool groupMayUse = (status.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    const QString group = groupName(status.st_gid);
    if (groupMayUse && status.st_gid != 0)
        return QStringLiteral(
                   "; the device belongs to the group %1: sudo usermod -aG %1 \"$USER\", "
                   "then log in again")
            .arg(group);
    return QStringLiteral("; the device is %1's, group %2, mode %3")
        .arg(userName(status.st_uid), group)
        .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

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

LocalSerialDevice::LocalSerialDevice(const QString &path, QObject *parent)
    : SerialDevice(parent)
    , m_path(path) {
    connect(&m_port, &QSerialPort::errorOccurred, this, &LocalSerialDevice::onError);
    m_deviceCheck.setInterval(kDeviceCheckMs);
    connect(&m_deviceCheck, &QTimer::timeout, this, &LocalSerialDevice::checkDevice);
}

LocalSerialDevice::~LocalSerialDevice() {
    // Going away is no loss to report.
    m_open = false;
    m_reader.reset();
    disconnect(&m_port, nullptr, this, nullptr);
    if (m_port.isOpen())
        m_port.close();
    m_lock.release();
}

void LocalSerialDevice::open(const CommSettings &settings) {
    m_unread.clear();
    m_unreadReads.clear();
    if (const std::optional<CommError> refused = m_lock.claim(m_path)) {
        QString reason = refused->detail;
        if (refused->number == CommErrorNumber::PermissionDenied)
            reason += permissionHint(m_path);
        throw CommError{refused->number, reason};
    }

    // QSerialPort applies its stored line settings while opening and does not
    // fail there when a pty ignores one of them, so it opens at a setting
    // every device takes and ours are applied afterwards, each one checked.
    m_port.setPortName(m_path);
    m_port.setBaudRate(9600);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    // Errors QSerialPort signals while opening are answered here, not as a loss.
    if (!m_port.open(QIODevice::WriteOnly)) {
        const QSerialPort::SerialPortError error = m_port.error();
        QString reason = m_port.errorString();
        m_lock.release();
        // QSerialPort's error cannot tell a held device from a forbidden one.
        const QByteArray path = QFile::encodeName(m_path);
        int number = CommErrorNumber::DeviceFailure;
        if (!QFileInfo::exists(m_path) || error == QSerialPort::DeviceNotFoundError) {
            number = CommErrorNumber::NoSuchPort;
        } else if (::access(path.constData(), R_OK | W_OK) != 0) {
            number = CommErrorNumber::PermissionDenied;
            reason += permissionHint(m_path);
        } else if (error == QSerialPort::PermissionError) {
            number = CommErrorNumber::PortAlreadyOpen;
            reason = QStringLiteral("held by another program (%1)").arg(reason);
        }
        throw CommError{number, reason};
    }

    if (const QString refused = apply(settings); !refused.isEmpty()) {
        m_port.close();
        m_lock.release();
        throw CommError{CommErrorNumber::SettingRefused, refused};
    }
    const int readFd = ::fcntl(m_lock.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (readFd < 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        m_port.close();
        m_lock.release();
        throw CommError{CommErrorNumber::DeviceFailure, reason};
    }
    m_reader = std::make_unique<DeviceReader>(readFd, kReadBuffer, [this] {
        QMetaObject::invokeMethod(this, &LocalSerialDevice::onReaderWake, Qt::QueuedConnection);
    });
    m_open = true;
    m_deviceCheck.start();
}

void LocalSerialDevice::onReaderWake() {
    if (!m_open || !m_reader)
        return;
    m_reader->rearm();
    if (const QString end = m_reader->endReason(); !end.isEmpty()) {
        lose(end);
        return;
    }
    if (m_reader->available() > 0)
        Q_EMIT readyRead();
}

void LocalSerialDevice::close() {
    m_open = false;
    m_unread.clear();
    m_unreadReads.clear();
    m_deviceCheck.stop();
    // Before the lock goes: its descriptor is shared with the reader's.
    m_reader.reset();
    if (m_port.isOpen())
        m_port.close();
    m_lock.release();
}

void LocalSerialDevice::stopReading() {
    if (m_reader)
        m_reader->stop();
}

QString LocalSerialDevice::apply(const CommSettings &settings) {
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

qint64 LocalSerialDevice::bytesAvailable() const {
    return m_open && m_reader ? m_reader->available() : m_unread.size();
}

QByteArray LocalSerialDevice::read(qint64 max) {
    std::vector<DeviceRead> reads;
    return readTimed(max, reads);
}

QByteArray LocalSerialDevice::readTimed(qint64 max, std::vector<DeviceRead> &reads) {
    if (m_open && m_reader)
        return m_reader->take(max, &reads);
    // Read before the loss, with the times they were read.
    QByteArray taken = m_unread.left(max);
    m_unread.remove(0, taken.size());
    for (qsizetype left = taken.size(); left > 0;) {
        DeviceRead &front = m_unreadReads.front();
        const qsizetype part = std::min(left, front.size);
        reads.push_back({part, front.timeNs});
        left -= part;
        front.size -= part;
        if (front.size == 0)
            m_unreadReads.pop_front();
    }
    return taken;
}

void LocalSerialDevice::write(const QByteArray &bytes) {
    if (m_port.write(bytes) != bytes.size())
        throw CommError{CommErrorNumber::DeviceFailure, m_port.errorString()};
}

qint64 LocalSerialDevice::bytesToWrite() const {
    return m_open ? m_port.bytesToWrite() : 0;
}

bool LocalSerialDevice::outputSent() const {
    if (!m_open)
        return true;
    if (m_port.bytesToWrite() > 0)
        return false;
    const int fd = int(m_port.handle());
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0)
        return false;
    // The kernel's queue leaves the UART's FIFO and shift register still to
    // empty; USB adapters and ptys cannot tell (ENOTTY), their queue is all.
    unsigned int lineStatus = 0;
    if (::ioctl(fd, TIOCSERGETLSR, &lineStatus) == 0)
        return (lineStatus & TIOCSER_TEMT) != 0;
    return true;
}

void LocalSerialDevice::setReadPaused(bool paused) {
    // The reader stops once it holds that much; the kernel and the line's
    // flow control hold the rest.
    if (m_reader)
        m_reader->setBound(paused ? kPausedReadBuffer : kReadBuffer);
}

QString LocalSerialDevice::setModemBit(int bit, bool on) {
    if (!m_open)
        return QStringLiteral("the port is not open");
    // Not QSerialPort's setters: their failure is an error signal, taken for a loss.
    if (::ioctl(int(m_port.handle()), on ? TIOCMBIS : TIOCMBIC, &bit) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

QString LocalSerialDevice::setDtr(bool on) {
    return setModemBit(TIOCM_DTR, on);
}

QString LocalSerialDevice::setRts(bool on) {
    return setModemBit(TIOCM_RTS, on);
}

QString LocalSerialDevice::setBreak(bool on) {
    if (!m_open)
        return QStringLiteral("the port is not open");
    if (::ioctl(int(m_port.handle()), on ? TIOCSBRK : TIOCCBRK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

ModemLines LocalSerialDevice::modemLines() const {
    int bits = 0;
    if (!m_open || ::ioctl(int(m_port.handle()), TIOCMGET, &bits) != 0)
        return {};
    return {(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CAR) != 0,
            (bits & TIOCM_RNG) != 0};
}

void LocalSerialDevice::onError(QSerialPort::SerialPortError error) {
    if (!m_open || m_applyingSettings)
        return;
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError ||
        error == QSerialPort::UnsupportedOperationError)
        return;
    // At once: after a hang-up QSerialPort repeats ReadError without end while
    // the port stays open.
    lose(lossReason(error, m_port.errorString()));
}

void LocalSerialDevice::checkDevice() {
    if (m_open && !QFileInfo::exists(m_path))
        lose(QStringLiteral("the device file is gone"));
}

void LocalSerialDevice::lose(const QString &reason) {
    if (!m_open)
        return;
    // What came before the loss is still to be shown, all of it.
    stopReading();
    std::vector<DeviceRead> reads;
    QByteArray unread = m_reader ? m_reader->take(m_reader->available(), &reads) : QByteArray();
    close();
    m_unread = std::move(unread);
    m_unreadReads.assign(reads.begin(), reads.end());
    Q_EMIT lost(reason);
}
