// The contract suite's device on Linux: a pty of the test's own, COMn pointed
// at its slave (or at a link to it, which can be removed).

#include "DeviceEnd.h"
#include "PtyLineSpeed.h"
#include "PtyPair.h"
#include "SecondProgram.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The address is either the pty's slave path or a link to it in linkFolder, as loss decides. Both
// the pty and the folder go with this object.
struct DeviceEnd::State {
    int port = 1;
    Loss loss = Loss::HangUp;
    PtyPair pty;
    QTemporaryDir linkFolder;
    QString address;
};

QString DeviceEnd::setUpProblem() {
    return {};
}

void DeviceEnd::settingsRows() {
    // The pty keeps the speed of what it is given; its driver refuses even
    // parity and fewer than 8 data bits, which the device reads back.
    QTest::addColumn<QString>("settings");
    // Rows with number 0 name the speed to be read back; rows with 8015 leave it empty.
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("line"); // the speed
    const auto row = [](const char *settings, int number, const char *line) {
        QTest::newRow(settings) << QString::fromLatin1(settings) << number
                                << QString::fromLatin1(line);
    };
    row("9600,N,8,1", 0, "9600");
    row("115200,N,8,2", 0, "115200");
    row("19200,O,8,1", 0, "19200");
    row("4800,M,8,1", 0, "4800");
    row("2400,S,8,1", 0, "2400");
    row("1200,N,5,1", 0, "1200");
    row("38400,N,8,1.5", 0, "38400");
    row("43000,N,8,1", 0, "43000");
    row("56000,N,8,1", 0, "56000");
    row("9600,E,8,1", 8015, "");
    row("9600,N,7,1", 8015, "");
    row("9600,N,6,1", 8015, "");
    row("57600,E,7,1", 8015, "");
}

// "19200,O,8,1" gives "19200", the same form in which line() reports the speed.
QString DeviceEnd::lineOf(const QString &settings) {
    return settings.section(u',', 0, 0);
}

void DeviceEnd::lossRows() {
    QTest::addColumn<int>("loss");
    QTest::newRow("pty hung up") << int(Loss::HangUp);
    QTest::newRow("device file removed") << int(Loss::FileRemoved);
}

int DeviceEnd::lossPort() {
    return 1;
}

// CPU time of all threads of this process, not time on the clock, so a thread that spins shows and
// one that sleeps does not. Only the difference between two calls is of use.
double DeviceEnd::processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

bool DeviceEnd::takesSomeWhileHeld() {
    return true;
}

DeviceEnd::DeviceEnd(int port, Loss loss)
    : m(std::make_unique<State>()) {
    m->port = port;
    m->loss = loss;
    m->address = m->pty.slavePath();
    if (loss == Loss::FileRemoved) {
        if (!m->linkFolder.isValid())
            qFatal("no temporary folder for the device's link");
        // For FileRemoved the port leads to a link, com1 for port 1, so the device's name can
        // vanish while the pty itself stays.
        m->address = m->linkFolder.filePath(u"com%1"_s.arg(port));
        if (!QFile::link(m->pty.slavePath(), m->address))
            qFatal("could not link %s", qPrintable(m->address));
    }
    // The port finds its device through this variable, so construct the DeviceEnd before opening
    // the port. It holds for the whole process: a later DeviceEnd for the same port overwrites it.
    qputenv(u"KELVORA_COM%1"_s.arg(port).toLatin1().constData(), QFile::encodeName(m->address));
}

// Defaulted here and not in the header because unique_ptr needs the complete State to delete it.
DeviceEnd::~DeviceEnd() = default;

int DeviceEnd::port() const {
    return m->port;
}

QString DeviceEnd::address() const {
    return m->address;
}

bool DeviceEnd::write(const QByteArray &bytes) {
    return m->pty.write(bytes);
}

QByteArray DeviceEnd::read(qsizetype count, std::chrono::milliseconds deadline) {
    return m->pty.readWhileRunning(count, deadline);
}

QByteArray DeviceEnd::readRest() {
    return m->pty.readUntilQuiet(50ms, 1s);
}

QString DeviceEnd::line() const {
    // Asked through the master, which shows the slave's settings. A speed that cannot be read
    // comes out as "0".
    return QString::number(ptyLineSpeed(m->pty.masterFd()));
}

// Nobody reads the master unless the test does.
bool DeviceEnd::hold() {
    return true;
}

bool DeviceEnd::release() {
    return true;
}

bool DeviceEnd::lose() {
    // Removing the link leaves the pty up, so a program that has it open gets no hang-up; the
    // other case is the hang-up itself.
    if (m->loss == Loss::FileRemoved)
        return QFile::remove(m->address);
    m->pty.hangUp();
    return true;
}

// Empty means all is as it should be: while held, the lock file exists and names this process;
// otherwise it is gone. The lock goes by the slave's path, even when the port was given a link.
QString DeviceEnd::holdProblem(bool held) const {
    QFile lock(lockFileOf(m->pty.slavePath()));
    if (!held)
        return lock.exists() ? u"%1 is left behind"_s.arg(lock.fileName()) : QString();
    if (!lock.open(QIODevice::ReadOnly))
        return u"no lock file %1: %2"_s.arg(lock.fileName(), lock.errorString());
    // Trimming drops padding around the number. Text that is no number becomes 0, which is not
    // this process's id.
    const qint64 pid = lock.readLine().trimmed().toLongLong();
    return pid == qint64(::getpid()) ? QString()
                                     : u"%1 names process %2"_s.arg(lock.fileName()).arg(pid);
}

QString DeviceEnd::anotherProgramProblem() const {
    // Its destructor ends the helper before this function returns, so a device it did get is free
    // again for the caller.
    SecondProgram other(u"flock"_s, m->pty.slavePath(), false);
    return other.number == 0 ? QString() : u"%1 %2"_s.arg(other.number).arg(other.detail);
}
