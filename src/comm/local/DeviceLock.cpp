#include "comm/local/DeviceLock.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kLockDirectory = QStringLiteral("/run/lock");

QString systemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The name a lock file carries for a device path: what follows /dev/, with
// slashes as underscores ("ttyUSB0", "pts_3"), the form QSerialPort, lockdev
// and minicom use.
QString lockName(const QString &path) {
    QString name = path;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    return name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

// ASCII decimal, blanks allowed around it (HDB UUCP pads to ten columns;
// QLockFile writes the PID on the first of three lines).
qint64 lockFilePid(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray firstLine = f.readLine(64).trimmed();
    bool ok = false;
    const qint64 pid = firstLine.toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

bool processAlive(qint64 pid) {
    if (pid <= 0 || pid != qint64(pid_t(pid)))
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

int numberForOpenError(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        return CommErrorNumber::NoSuchPort;
    case EACCES:
    case EPERM:
        return CommErrorNumber::PermissionDenied;
    case EBUSY:
        return CommErrorNumber::PortAlreadyOpen;
    default:
        return CommErrorNumber::DeviceFailure;
    }
}

} // namespace

qint64 uucpLockHolder(const QString &device) {
    // Under the name the user gave and under the device it leads to, so that
    // /dev/serial/by-id/... and /dev/ttyUSB0 meet.
    QSet<QString> names{lockName(device)};
    const QString canonical = QFileInfo(device).canonicalFilePath();
    if (!canonical.isEmpty())
        names.insert(lockName(canonical));
    for (const QString &name : std::as_const(names)) {
        const qint64 pid = lockFilePid(kLockDirectory + QLatin1String("/LCK..") + name);
        if (pid != 0 && pid != qint64(::getpid()) && processAlive(pid))
            return pid;
    }
    return 0;
}

std::optional<CommError> DeviceLock::claim(const QString &device) {
    release();
    if (const qint64 pid = uucpLockHolder(device))
        return CommError{
            CommErrorNumber::PortAlreadyOpen,
            QStringLiteral("held by process %1 (lock file in %2)").arg(pid).arg(kLockDirectory)};

    // O_CLOEXEC: a program we start must not inherit the hold.
    const QByteArray path = QFile::encodeName(device);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return CommError{numberForOpenError(error), systemMessage(error)};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return CommError{CommErrorNumber::PortAlreadyOpen,
                             QStringLiteral("held by another program (flock)")};
        return CommError{CommErrorNumber::DeviceFailure,
                         QStringLiteral("flock: ") + systemMessage(error)};
    }
    m_fd = fd;
    return std::nullopt;
}

void DeviceLock::release() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
