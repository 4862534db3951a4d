// ptyhold (tools/), the device that scripts give the program: a raw pty that
// swallows everything, outlives the program closing it, and goes when told to.

#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The device path ptyhold prints, or an empty text when none came in time.
QString startPtyHold(QProcess &ptyhold) {
    ptyhold.start(QStringLiteral(PTYHOLD_PATH), {});
    if (!ptyhold.waitForStarted(5000))
        return {};
    QDeadlineTimer deadline(5000);
    while (!ptyhold.canReadLine() && !deadline.hasExpired())
        ptyhold.waitForReadyRead(int(deadline.remainingTime()));
    return QString::fromLocal8Bit(ptyhold.readLine()).trimmed();
}

int openDevice(const QString &path) {
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

// Writes all of `bytes`, waiting while the pty is full; false when the other
// side stops taking them before the deadline.
bool writeAll(int fd, const QByteArray &bytes, int deadlineMs) {
    QDeadlineTimer deadline(deadlineMs);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, int(deadline.remainingTime()));
    }
    return true;
}

} // namespace

class tst_PtyHold : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void printsARawDevice();
    void swallowsWhatIsWritten();
    void outlivesTheProgramClosingTheDevice();
    void ends_data();
    void ends();
};

void tst_PtyHold::printsARawDevice() {
    QProcess ptyhold;
    const QString path = startPtyHold(ptyhold);
    QVERIFY2(!path.isEmpty(), qPrintable(ptyhold.errorString()));
    QVERIFY2(QFileInfo(path).isAbsolute(), qPrintable(path));

    const int fd = openDevice(path);
    QVERIFY2(fd >= 0, qPrintable(path));
    QVERIFY(::isatty(fd));
    termios t{};
    QCOMPARE(::tcgetattr(fd, &t), 0);
    QCOMPARE(t.c_lflag & (ECHO | ICANON | ISIG), tcflag_t(0));
    QCOMPARE(t.c_oflag & OPOST, tcflag_t(0));
    QCOMPARE(t.c_iflag & (ICRNL | IXON), tcflag_t(0));
    ::close(fd);
    ptyhold.closeWriteChannel();
    QVERIFY(ptyhold.waitForFinished(5000));
}

void tst_PtyHold::swallowsWhatIsWritten() {
    QProcess ptyhold;
    const QString path = startPtyHold(ptyhold);
    QVERIFY(!path.isEmpty());
    const int fd = openDevice(path);
    QVERIFY(fd >= 0);

    // Far more than a pty buffers: it only goes through if ptyhold reads.
    const QByteArray eightMiB(8 << 20, 'x');
    QVERIFY2(writeAll(fd, eightMiB, 30000), "ptyhold stopped draining the pty");

    // Raw and silent: nothing comes back.
    char c;
    QCOMPARE(::read(fd, &c, 1), ssize_t(-1));
    QCOMPARE(errno, EAGAIN);
    ::close(fd);
    QCOMPARE(ptyhold.state(), QProcess::Running);
    ptyhold.closeWriteChannel();
    QVERIFY(ptyhold.waitForFinished(5000));
}

void tst_PtyHold::outlivesTheProgramClosingTheDevice() {
    QProcess ptyhold;
    const QString path = startPtyHold(ptyhold);
    QVERIFY(!path.isEmpty());

    // The program closes and reopens its port, as the port probe does; the
    // device must still be there and still drained.
    for (int round = 0; round < 3; ++round) {
        const int fd = openDevice(path);
        QVERIFY2(fd >= 0, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(path)));
        QVERIFY(writeAll(fd, QByteArray(256 << 10, char('a' + round)), 10000));
        ::close(fd);
    }
    QCOMPARE(ptyhold.state(), QProcess::Running);
    ptyhold.closeWriteChannel();
    QVERIFY(ptyhold.waitForFinished(5000));
    QCOMPARE(ptyhold.exitCode(), 0);
}

void tst_PtyHold::ends_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("stdin closed") << QStringLiteral("stdin closed");
    QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM");
    QTest::newRow("SIGINT") << QStringLiteral("SIGINT");
}

void tst_PtyHold::ends() {
    QFETCH(QString, how);
    QProcess ptyhold;
    const QString path = startPtyHold(ptyhold);
    QVERIFY(!path.isEmpty());
    const int fd = openDevice(path);
    QVERIFY(fd >= 0);

    if (how == u"stdin closed")
        ptyhold.closeWriteChannel();
    else
        QCOMPARE(::kill(pid_t(ptyhold.processId()), how == u"SIGTERM" ? SIGTERM : SIGINT), 0);

    QVERIFY2(ptyhold.waitForFinished(5000), "ptyhold did not end");
    QCOMPARE(ptyhold.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ptyhold.exitCode(), 0);

    // The device went with it: our side of the pty sees the hang-up.
    pollfd p{fd, POLLIN, 0};
    QCOMPARE(::poll(&p, 1, 5000), 1);
    QVERIFY(p.revents & POLLHUP);
    ::close(fd);
}

QTEST_MAIN(tst_PtyHold)
#include "tst_ptyhold.moc"
