// hold_device: a second program that wants a serial device, for the tests of
// exclusivity. Usage: hold_device mscomm|flock DEVICE
//
//   mscomm  opens DEVICE as COM1 through MSComm, as another Kelvora would;
//   flock   opens it and takes flock(LOCK_EX|LOCK_NB), as tio and picocom do.
//
// Prints one line, "0 held" or "<error number> <detail>". While it holds the
// device it keeps it until stdin reaches end of file.

#include "comm/MSComm.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int report(int number, const QString &detail) {
    std::printf("%d %s\n", number, detail.toLocal8Bit().constData());
    std::fflush(stdout);
    return number;
}

void waitForEndOfInput() {
    char c;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        return;
    }
}

int numberForErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return CommErrorNumber::NoSuchPort;
    case EACCES:
    case EPERM:
        return CommErrorNumber::PermissionDenied;
    case EBUSY:
    case EWOULDBLOCK:
        return CommErrorNumber::PortAlreadyOpen;
    default:
        return CommErrorNumber::DeviceFailure;
    }
}

int holdWithFlock(const QByteArray &device) {
    const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return report(numberForErrno(error),
                      QStringLiteral("open: ") + QString::fromLocal8Bit(std::strerror(error)));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        return report(numberForErrno(error),
                      QStringLiteral("flock: ") + QString::fromLocal8Bit(std::strerror(error)));
    }
    report(0, QStringLiteral("held"));
    waitForEndOfInput();
    ::close(fd);
    return 0;
}

int holdWithMSComm(QCoreApplication &app, const QByteArray &device) {
    qputenv("KELVORA_COM1", device);
    MSComm comm(&app);
    try {
        comm.setCommPort(1);
        comm.setPortOpen(true);
    } catch (const CommError &error) {
        return report(error.number, error.detail);
    }
    report(0, QStringLiteral("held"));
    waitForEndOfInput();
    comm.setPortOpen(false);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: hold_device mscomm|flock DEVICE\n");
        return 2;
    }
    const QByteArray mode = argv[1];
    const QByteArray device = argv[2];
    if (mode == "flock")
        return holdWithFlock(device) == 0 ? 0 : 1;
    if (mode == "mscomm")
        return holdWithMSComm(app, device) == 0 ? 0 : 1;
    std::fprintf(stderr, "hold_device: unknown mode %s\n", argv[1]);
    return 2;
}
