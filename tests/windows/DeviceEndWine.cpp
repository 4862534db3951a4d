// The contract suite's device under Wine: the pty the harness (run-under-wine)
// mapped COMn to through Wine's registry, played through the pty peer.

#include "DeviceEnd.h"
#include "PeerLink.h"

#include <QTest>

#include <windows.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

struct DeviceEnd::State {
    explicit State(int port)
        : port(port)
        , peer(port) {}
    int port;
    PeerLink peer;
};

QString DeviceEnd::setUpProblem() {
    return PeerLink::mappingProblem();
}

// What Wine makes of each setting on a pty: it sets the termios the Linux pty
// driver keeps only in part (8 data bits, no parity), and our device reads
// the line back, so those come out refused.
void DeviceEnd::settingsRows() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("line"); // the pty's line, as the peer reads it
    const auto row = [](const char *settings, int number, const char *line) {
        QTest::newRow(settings) << QString::fromLatin1(settings) << number
                                << QString::fromLatin1(line);
    };
    row("9600,N,8,1", 0, "9600,N,8,1");
    row("57600,N,8,2", 0, "57600,N,8,2");
    row("115200,N,8,2", 0, "115200,N,8,2");
    row("1200,N,8,1", 0, "1200,N,8,1");
    row("9600,E,8,1", 8015, "");
    row("9600,O,8,1", 8015, "");
    row("9600,N,7,1", 8015, "");
    row("9600,N,5,1", 8015, "");
}

QString DeviceEnd::lineOf(const QString &settings) {
    return settings;
}

void DeviceEnd::lossRows() {
    QTest::addColumn<int>("loss");
    QTest::newRow("pty hung up") << int(Loss::HangUp);
}

// COM3's pty is the one hung up; nothing else in the suite uses it.
int DeviceEnd::lossPort() {
    return 3;
}

double DeviceEnd::processCpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](const FILETIME &t) {
        return double((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Wine ends a write to a pty only once the pty has passed it on.
bool DeviceEnd::takesSomeWhileHeld() {
    return false;
}

DeviceEnd::DeviceEnd(int port, Loss loss)
    : m(std::make_unique<State>(port)) {
    if (loss != Loss::HangUp)
        qFatal("under Wine a device can only be hung up");
}

DeviceEnd::~DeviceEnd() = default;

int DeviceEnd::port() const {
    return m->port;
}

QString DeviceEnd::address() const {
    return u"\\\\.\\COM%1"_s.arg(m->port);
}

bool DeviceEnd::write(const QByteArray &bytes) {
    return m->peer.write(bytes);
}

QByteArray DeviceEnd::read(qsizetype count, std::chrono::milliseconds deadline) {
    return m->peer.read(count, deadline);
}

QByteArray DeviceEnd::readRest() {
    return m->peer.readUntilQuiet(50ms, 1s);
}

QString DeviceEnd::line() const {
    return PeerLink::lineSettings(m->port);
}

bool DeviceEnd::hold() {
    return PeerLink::hold(m->port);
}

bool DeviceEnd::release() {
    return PeerLink::release(m->port);
}

bool DeviceEnd::lose() {
    return PeerLink::hangUp(m->port);
}

// Wine keeps no mark of a held COM port that another program could see.
QString DeviceEnd::holdProblem(bool) const {
    return {};
}

// Windows refuses a second opener, Wine lets it in: nothing to try here.
QString DeviceEnd::anotherProgramProblem() const {
    return {};
}
