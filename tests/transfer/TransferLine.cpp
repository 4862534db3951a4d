/*
 * Drives a file transfer between a TransferSession in this process and an lrzsz program on the
 * pty's slave, or between two such programs with one on each side. run() is a single-threaded loop
 * that carries bytes both ways through the master, optionally paced and damaged, and feeds the
 * session its clock and timeouts. The master descriptor is shared: while a master peer runs it is
 * in blocking mode, so run() and readUntil() refuse to work until wait() has seen that peer end
 * and made it non-blocking again.
 */
#include "TransferLine.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStandardPaths>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

TransferLine::TransferLine() {
    m_peer.setStandardErrorFile(m_logDir.filePath(QStringLiteral("peer.log")));
    // QProcess emits this from within waitForFinished() too, which is how run() learns of the end
    // without an event loop. A peer ended by a signal counts as exit -1.
    QObject::connect(&m_peer, &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
        m_peerDone = true;
        m_exit = status == QProcess::NormalExit ? code : -1;
    });
}

// Damage applies to one direction at a time: what the session receives when toSession is true,
// otherwise what it sends.
void TransferLine::setDamage(Damage damage, int oneIn, bool toSession) {
    m_damage = damage;
    m_oneIn = oneIn;
    m_toSession = toSession;
}

QString lrzszProgram(const QString &name) {
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        qFatal("%s is missing: install Debian's lrzsz (scripts/install-test-deps)",
               qPrintable(name));
    return path;
}

void TransferLine::startPeer(const QString &program, const QStringList &arguments,
                             const QString &folder) {
    m_peer.setWorkingDirectory(folder);
    m_peer.setStandardInputFile(m_pty.slavePath());
    m_peer.setStandardOutputFile(m_pty.slavePath());
    m_peer.start(lrzszProgram(program), arguments);
    if (!m_peer.waitForStarted(10'000))
        qFatal("%s did not start: %s", qPrintable(program), qPrintable(m_peer.errorString()));
}

void TransferLine::startMasterPeer(const QString &program, const QStringList &arguments,
                                   const QString &folder) {
    const int fd = m_pty.masterFd();
    m_masterPeer.setWorkingDirectory(folder);
    m_masterPeer.setStandardErrorFile(m_logDir.filePath(QStringLiteral("master-peer.log")));
    m_masterPeer.setChildProcessModifier([fd] {
        ::dup2(fd, 0);
        ::dup2(fd, 1);
        // The harness reads the master without blocking; lrzsz reads blocking.
        ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) & ~O_NONBLOCK);
    });
    m_masterPeer.start(lrzszProgram(program), arguments);
    if (!m_masterPeer.waitForStarted(10'000))
        qFatal("%s did not start: %s", qPrintable(program), qPrintable(m_masterPeer.errorString()));
}

// O_NONBLOCK belongs to the open file description, which dup2 shares, so clearing it in the child
// clears it for this process as well; a read here could then hang and would also take the peer's
// bytes.
void TransferLine::refuseWhileMasterPeerRuns() const {
    if (m_masterPeer.state() != QProcess::NotRunning)
        qFatal("transfer line: the master side belongs to %s, which reads it blocking",
               qPrintable(m_masterPeer.program()));
}

bool TransferLine::wait(std::chrono::milliseconds limit) {
    // Both programs share one limit: if the first takes 8 of 10 seconds, the second has 2 left.
    const auto end = Clock::now() + limit;
    for (QProcess *p : {&m_peer, &m_masterPeer}) {
        if (p->program().isEmpty())
            continue; // never started
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        // At least 1 ms, because a negative timeout would make QProcess wait without end.
        if (p->state() != QProcess::NotRunning)
            p->waitForFinished(int(std::max<qint64>(left.count(), 1)));
        if (p == &m_masterPeer && p->state() == QProcess::NotRunning) {
            // The peer left the shared description blocking; run() needs its reads and writes to
            // return at once.
            const int fd = m_pty.masterFd();
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        if (p->state() != QProcess::NotRunning || p->exitCode() != 0) {
            qWarning("%s: %s, exit %d", qPrintable(p->program()),
                     p->state() == QProcess::NotRunning ? "ended" : "still running", p->exitCode());
            return false;
        }
    }
    return true;
}

void TransferLine::signalPeer(int signal) {
    // A pid of 0 would make kill() signal this process's whole group.
    if (m_peer.processId() > 0 && !m_peerDone)
        ::kill(pid_t(m_peer.processId()), signal);
}

QByteArray TransferLine::readUntil(const std::function<bool(const QByteArray &)> &enough,
                                   std::chrono::milliseconds limit) {
    refuseWhileMasterPeerRuns();
    QByteArray got;
    // The result is dropped on purpose: on a timeout the caller still gets what came.
    m_pty.readWhileRunning(got, enough, limit);
    return got;
}

QString TransferLine::peerLog() const {
    QFile f(m_logDir.filePath(QStringLiteral("peer.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

QByteArray TransferLine::damage(QByteArray bytes) {
    if (m_damage == Damage::None)
        return bytes;
    QByteArray out;
    out.reserve(bytes.size());
    // Each byte advances the xorshift state once, so which bytes are hit does not depend on how
    // the stream is cut into chunks. On average one in m_oneIn is hit; m_oneIn must not be 0.
    for (char c : bytes) {
        m_random ^= m_random << 13;
        m_random ^= m_random >> 17;
        m_random ^= m_random << 5;
        if (m_random % quint32(m_oneIn) == 0) {
            ++m_damaged;
            if (m_damage == Damage::Drop)
                continue;
            // XOR with a non-zero value always changes the byte: 0x41 becomes 0x1B.
            c = char(c ^ 0x5A);
        }
        out += c;
    }
    return out;
}

bool TransferLine::run(transfer::TransferSession &session, std::chrono::milliseconds limit,
                       const std::function<void(qint64, transfer::TransferSession &)> &during) {
    refuseWhileMasterPeerRuns();
    const auto begin = Clock::now();
    const auto end = begin + limit;
    auto ms = [begin] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    };
    const int fd = m_pty.masterFd();
    session.start(ms());
    QByteArray pending;
    qint64 sessionEnded = -1;
    char buffer[65536];
    // Paced: what each way may carry so far; the bytes read and not yet due.
    double sentAllowance = 0, deliverAllowance = 0;
    auto lastPace = Clock::now();
    QByteArray arrived;
    m_firstData = m_lastData = -1;
    while (Clock::now() < end) {
        if (m_rate > 0) {
            const auto t = Clock::now();
            // m_rate is in bytes per second: at 960, a pass of 1 ms earns 0.96 of a byte, so
            // nothing is sent until a second pass brings it to 1.92; one byte then goes and 0.92
            // stays.
            const double dt = std::chrono::duration<double>(t - lastPace).count();
            lastPace = t;
            // A line that idles does not save up.
            sentAllowance = std::min(sentAllowance + dt * m_rate, 64.0);
            deliverAllowance = std::min(deliverAllowance + dt * m_rate, 64.0);
        }
        // Drops both what is held here and what the pty has not passed on yet. It precedes
        // takeOutput(), so output taken after the request survives.
        if (session.takeDiscardRequest()) {
            pending.clear();
            ::tcflush(fd, TCOFLUSH);
        }
        // New output is taken only when the last chunk is gone, and damaged once on taking, so the
        // rest of a partial write is not damaged again.
        if (pending.isEmpty() && session.hasOutput()) {
            pending = session.takeOutput(m_rate > 0 ? 2048 : 16 * 1024);
            if (!m_toSession)
                pending = damage(pending);
        }
        if (!pending.isEmpty() && (m_rate <= 0 || sentAllowance >= 1)) {
            QByteArray now = m_rate > 0 ? pending.left(qsizetype(sentAllowance)) : pending;
            // On a full pty this fails at once and pending is kept for the next pass.
            const ssize_t n = ::write(fd, now.constData(), size_t(now.size()));
            if (n > 0) {
                pending.remove(0, n);
                sentAllowance -= double(n);
            }
        }
        // POLLOUT is asked for only with something to send; an idle line is nearly always writable
        // and the loop would spin.
        pollfd p{fd, short(POLLIN | (pending.isEmpty() ? 0 : POLLOUT)), 0};
        // The wait is cut to 5 ms, or 1 ms when paced: a session deadline 300 ms away still gives
        // 5, one already past gives 0.
        const qint64 untilDeadline = session.finished() ? 5 : session.nextDeadline() - ms();
        ::poll(&p, 1, int(std::clamp<qint64>(untilDeadline, 0, m_rate > 0 ? 1 : 5)));
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            arrived.append(buffer, got);
        // Bytes are read as soon as they come but handed over at the line's rate: with 100 waiting
        // and an allowance of 12.7, the session gets 12.
        qsizetype due = arrived.size();
        if (m_rate > 0)
            due = std::min(due, qsizetype(std::max(deliverAllowance, 0.0)));
        if (due > 0 && !session.finished()) {
            QByteArray bytes = arrived.left(due);
            arrived.remove(0, due);
            deliverAllowance -= double(due);
            if (m_toSession)
                bytes = damage(bytes);
            session.receive(bytes, ms());
        }
        // What comes after the session's end is still read and thrown away, so a peer that is
        // still writing does not block.
        if (due > 0 && session.finished())
            arrived.remove(0, due);
        const qint64 now = ms();
        const auto &progress = session.progress();
        if (m_firstData < 0 && progress.bytesDone > 0)
            m_firstData = now;
        if (m_lastData < 0 && progress.bytesTotal > 0 && progress.bytesDone >= progress.bytesTotal)
            m_lastData = now;
        // Checked after receive(), so bytes that came in this pass reach the session before its
        // timeout does.
        if (!session.finished() && now >= session.nextDeadline())
            session.tick(now);
        if (during && !session.finished())
            during(now, session);
        // Does not wait; it only lets QProcess notice an exit and set m_peerDone.
        m_peer.waitForFinished(0);
        if (session.finished() && sessionEnded < 0)
            sessionEnded = now;
        // The session's last bytes must be written and the peer gone; a finished session alone is
        // not enough.
        if (session.finished() && pending.isEmpty() && m_peerDone)
            return true;
        // A peer that outlives the session by more than 15 seconds is killed. The result is still
        // true, since the session did end, and the kill shows as exit -1.
        if (sessionEnded >= 0 && now - sessionEnded > 15'000 && !m_peerDone) {
            m_peer.kill();
            m_peer.waitForFinished(5'000);
            return true;
        }
    }
    qWarning("transfer line: deadline passed; session %s, peer %s",
             session.finished() ? "ended" : "running", m_peerDone ? "ended" : "running");
    m_peer.kill();
    m_peer.waitForFinished(5'000);
    return false;
}

QByteArray fileSha256(const QString &path) {
    QFile f(path);
    // An unreadable file gives an empty array, which no digest equals, as those have 64 hex
    // characters.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // WriteOnly truncates, so nothing of an earlier, longer file remains.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}
