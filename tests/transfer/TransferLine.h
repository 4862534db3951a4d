#pragma once

// The test side of a transfer against a real program: a pty pair, the
// program (an lrzsz tool) on its slave side, a session on its master side
// driven by a poll loop with a steady clock, and, when asked, a relay in the
// middle that damages one byte in so many.

#include "PtyPair.h"

#include "transfer/TransferSession.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

class TransferLine {
public:
    enum class Damage { None, Drop, Corrupt };

    TransferLine();

    // Damages about one byte in `oneIn` of those the session receives
    // (`toSession`) or sends.
    void setDamage(Damage damage, int oneIn, bool toSession);
    // Paces both ways to `bytesPerSecond` (a serial line's rate), as a relay
    // between the session and the pty would.
    void setPacing(double bytesPerSecond) { m_rate = bytesPerSecond; }
    // A second program on the master side, in place of a session: lrzsz
    // against lrzsz over the same pty. wait() waits for both programs. It
    // shares the master's open file, which it reads blocking: while it runs
    // the line reads nothing itself (run() and readUntil() refuse).
    void startMasterPeer(const QString &program, const QStringList &arguments,
                         const QString &folder);
    bool wait(std::chrono::milliseconds limit);
    // When the session's current file had its first and its last byte
    // (progress), in ms from the start of run(); -1 until then.
    qint64 firstDataMs() const { return m_firstData; }
    qint64 lastDataMs() const { return m_lastData; }
    int damaged() const { return m_damaged; }

    // Starts `program` with `arguments` in `folder`, its stdin and stdout the
    // pty's slave. Fails the test when it cannot be started.
    void startPeer(const QString &program, const QStringList &arguments, const QString &folder);
    // Runs the session until it and the peer are both done or `limit` passes;
    // `during(now, session)` runs on every turn (a cancel, say). False on
    // the deadline. A peer still there once the session ended is given
    // 15 s, then killed.
    bool run(transfer::TransferSession &session, std::chrono::milliseconds limit,
             const std::function<void(qint64, transfer::TransferSession &)> &during = {});
    void signalPeer(int signal);
    // Reads what the peer writes until `enough(got)` holds or `limit` passes.
    QByteArray readUntil(const std::function<bool(const QByteArray &)> &enough,
                         std::chrono::milliseconds limit);

    // -1 while it runs, and when it crashed or was killed.
    int peerExitCode() const { return m_exit; }
    bool peerExited() const { return m_peerDone; }
    QString peerLog() const;
    QString slavePath() const { return m_pty.slavePath(); }

private:
    QByteArray damage(QByteArray bytes);
    void refuseWhileMasterPeerRuns() const;

    PtyPair m_pty;
    QTemporaryDir m_logDir;
    QProcess m_peer;
    QProcess m_masterPeer;
    double m_rate = 0;
    qint64 m_firstData = -1;
    qint64 m_lastData = -1;
    bool m_peerDone = false;
    int m_exit = -1;
    Damage m_damage = Damage::None;
    int m_oneIn = 0;
    bool m_toSession = true;
    int m_damaged = 0;
    quint32 m_random = 2463534242u;
};

// The SHA-256 of a file's bytes, hex; empty when it cannot be read.
QByteArray fileSha256(const QString &path);
// Writes `bytes` to `path`; fails the test run when it cannot.
void writeFile(const QString &path, const QByteArray &bytes);
// Fails loudly when an lrzsz program is missing.
QString lrzszProgram(const QString &name);
