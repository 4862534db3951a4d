/*
 * Drives a pty peer over TCP with one-line text commands. The constructor sends "data N", waits
 * for "ready", and from then on its socket carries that port's raw bytes for write, read and
 * readUntilQuiet. The commands to the peer go through ask instead, each on a connection of its
 * own, so their replies never mix with the port's data. mappingProblem compares the registry with
 * the environment variables, and renew updates both before calling it.
 */
#include "PeerLink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

bool connectToPeer(QTcpSocket &socket) {
    const QString peer = qEnvironmentVariable("KELVORA_PEER");
    if (peer.isEmpty())
        qFatal("KELVORA_PEER is not set: run this test through tests/windows/run-under-wine");
    socket.connectToHost(peer.section(u':', 0, 0), quint16(peer.section(u':', 1).toUInt()));
    return socket.waitForConnected(10000);
}

QByteArray readLine(QTcpSocket &socket, std::chrono::milliseconds deadline = 10s) {
    const QDeadlineTimer end(deadline);
    // Each wait gets only the time that is left, so a reply arriving in pieces cannot stretch the
    // deadline.
    while (!socket.canReadLine() && !end.hasExpired())
        socket.waitForReadyRead(int(end.remainingTime()));
    // After a timeout this is whatever part of a line has come, or nothing, so callers must check
    // the content. Bytes behind the newline stay in the socket for later reads.
    return socket.readLine().trimmed();
}

} // namespace

PeerLink::PeerLink(int port) {
    if (!connectToPeer(m_socket))
        qFatal("cannot reach the pty peer: %s", qPrintable(m_socket.errorString()));
    m_socket.write(u"data %1\n"_s.arg(port).toLatin1());
    if (readLine(m_socket) != "ready")
        qFatal("the pty peer did not take COM%d", port);
}

bool PeerLink::write(const QByteArray &bytes) {
    if (m_socket.write(bytes) != bytes.size())
        return false;
    // QTcpSocket::write only fills a buffer; this loop sends it without an event loop. The 10 s
    // limit is for each wait, not for the whole write.
    while (m_socket.bytesToWrite() > 0) {
        if (!m_socket.waitForBytesWritten(10000))
            return false;
    }
    return true;
}

QByteArray PeerLink::read(qsizetype count, std::chrono::milliseconds deadline) {
    QByteArray got;
    const QDeadlineTimer end(deadline);
    for (;;) {
        // Asks for no more than is still missing, so surplus bytes stay for the next call. Reading
        // comes before the deadline check, so even a zero deadline returns what is already
        // buffered.
        got += m_socket.read(count - got.size());
        if (got.size() >= count || end.hasExpired())
            return got;
        // A program side living in this thread can send only while events run, so blocking here
        // for the full deadline would starve it; hence also the 2 ms waits.
        QCoreApplication::processEvents();
        if (m_socket.bytesAvailable() == 0)
            m_socket.waitForReadyRead(2);
    }
}

QByteArray PeerLink::readUntilQuiet(std::chrono::milliseconds quiet,
                                    std::chrono::milliseconds deadline) {
    QByteArray got;
    const QDeadlineTimer end(deadline);
    // Runs from the call, not from the first byte: if nothing arrives, the result is empty after
    // one quiet period.
    QDeadlineTimer silence(quiet);
    while (!end.hasExpired() && !silence.hasExpired()) {
        const QByteArray more = m_socket.readAll();
        if (!more.isEmpty()) {
            got += more;
            // Every arrival restarts the silence but not the overall deadline, so a steady stream
            // still ends.
            silence.setRemainingTime(quiet);
        }
        QCoreApplication::processEvents();
        if (m_socket.bytesAvailable() == 0)
            m_socket.waitForReadyRead(2);
    }
    return got;
}

// Empty when the connection fails and also when no reply comes in time. The deadline covers the
// reply alone; connecting has its own 10 s.
QString PeerLink::ask(const QString &command, std::chrono::milliseconds deadline) {
    QTcpSocket socket;
    if (!connectToPeer(socket))
        return {};
    socket.write(command.toLatin1() + '\n');
    return QString::fromLatin1(readLine(socket, deadline));
}

quint16 PeerLink::serve(int port, const QString &kind, QString *failure) {
    // A server that comes up late is given the peer's own 20 s.
    const QString answer = ask(u"serve %1 %2"_s.arg(port).arg(kind), 30s);
    // "ok 4001" gives 4001. Another reply is passed on as the failure text, and on success the
    // failure string is left untouched.
    if (answer.startsWith(u"ok "_s))
        return quint16(answer.mid(3).toUInt());
    if (failure)
        *failure = answer.isEmpty() ? u"no answer from the pty peer"_s : answer;
    return 0;
}

quint16 PeerLink::delayAgreement(int port, double delaySeconds) {
    const QString answer = ask(u"relay %1 %2"_s.arg(port).arg(delaySeconds));
    return answer.startsWith(u"ok "_s) ? quint16(answer.mid(3).toUInt()) : 0;
}

bool PeerLink::killServer(int port) {
    return ask(u"kill %1"_s.arg(port), 30s) == u"ok"_s;
}

bool PeerLink::restartServer(int port) {
    return ask(u"restart %1"_s.arg(port), 30s).startsWith(u"ok "_s);
}

double PeerLink::keepAliveLeft(quint16 serverPort) {
    bool ok = false;
    const double left = ask(u"keepalive %1"_s.arg(serverPort)).toDouble(&ok);
    return ok ? left : -1;
}

int PeerLink::clientsOf(quint16 serverPort) {
    bool ok = false;
    const int count = ask(u"clients %1"_s.arg(serverPort)).toInt(&ok);
    return ok ? count : -1;
}

QStringList PeerLink::serverLineCalls(int port) {
    // Without SkipEmptyParts an empty reply would give a list holding one empty string.
    return ask(u"lines %1"_s.arg(port)).split(u',', Qt::SkipEmptyParts);
}

QString PeerLink::lineSettings(int port) {
    return ask(u"settings %1"_s.arg(port));
}

bool PeerLink::hangUp(int port) {
    return ask(u"hangup %1"_s.arg(port)) == u"ok"_s;
}

QString PeerLink::renew(int port) {
    const QString answer = ask(u"renew %1"_s.arg(port));
    const QString path = answer.startsWith(u"ok "_s) ? answer.mid(3) : QString();
    // Only a pty of the peer's own may stand behind a COM number; the
    // registry names it too, as the harness mapped the first one, so the
    // mapping stays checkable (and a restarted Wine server makes the same link).
    if (!path.startsWith(u"/dev/pts/"_s))
        return {};
    QSettings ports(u"HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports"_s, QSettings::NativeFormat);
    ports.setValue(u"COM%1"_s.arg(port), path);
    // Written out before mappingProblem reads the key through a QSettings of its own.
    ports.sync();
    qputenv(u"KELVORA_WINE_COM%1"_s.arg(port).toLatin1().constData(), path.toLocal8Bit());
    return mappingProblem().isEmpty() ? path : QString();
}

bool PeerLink::hold(int port) {
    return ask(u"hold %1"_s.arg(port)) == u"ok"_s;
}

bool PeerLink::release(int port) {
    return ask(u"release %1"_s.arg(port)) == u"ok"_s;
}

bool PeerLink::runProgram(int port, const QString &folder, const QStringList &command) {
    // Folder and command go in with one arg call, so a "%3" inside the folder is not taken for the
    // command's place.
    return ask(u"run %1 %2 %3"_s.arg(port).arg(folder, command.join(u' '))) == u"ok"_s;
}

int PeerLink::programExit(int port, int seconds) {
    const QString answer =
        ask(u"wait %1 %2"_s.arg(port).arg(seconds), std::chrono::seconds(seconds + 10));
    bool ok = false;
    const int code = answer.startsWith(u"ok "_s) ? answer.mid(3).toInt(&ok) : -1;
    return ok ? code : -1;
}

QString PeerLink::mappedPath(int port) {
    return qEnvironmentVariable(u"KELVORA_WINE_COM%1"_s.arg(port).toLatin1().constData());
}

QString PeerLink::mappingProblem() {
    // Wine makes each port's device link from these values when its server
    // starts (the harness checked the links before the program ran).
    const QSettings ports(u"HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports"_s, QSettings::NativeFormat);
    for (int port = 1; port <= 4; ++port) {
        const QString mapped = mappedPath(port);
        // Must come before the comparison: an unset variable and an absent registry value are both
        // empty and would pass as equal.
        if (mapped.isEmpty())
            return u"KELVORA_WINE_COM%1 is not set: run through tests/windows/run-under-wine"_s.arg(
                port);
        const QString target = ports.value(u"COM%1"_s.arg(port)).toString();
        if (target != mapped)
            return u"COM%1 points at %2, not at %3"_s.arg(port).arg(target, mapped);
    }
    return {};
}
