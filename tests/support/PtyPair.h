#pragma once

// A pseudo-terminal for tests: the program under test opens slavePath() as its
// serial device; the test plays the device on the master side.
//
// Both sides are raw, and the pair keeps one slave descriptor of its own open,
// so the master does not read EIO while the program has the slave closed.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

class PtyPair {
public:
    PtyPair(); // aborts the test run (qFatal) when no pty can be had
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    // Writes everything, waiting while the pty is full. False on a write error
    // or when the deadline passes first (said on stderr: nobody read the line).
    bool write(const QByteArray &bytes,
               std::chrono::milliseconds deadline = std::chrono::milliseconds(120'000));

    // Reads what the program sent until `count` bytes have come or the deadline
    // passes; what came is returned either way.
    QByteArray read(qsizetype count, std::chrono::milliseconds deadline);
    // Reads whatever arrives until `quiet` passes without a byte (or `deadline`).
    QByteArray readUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds deadline);

    // The same while this thread's event loop runs, for a program under test
    // that writes or reads from it: gathers into `got` until `enough(got)`
    // holds (true) or the deadline passes (false).
    bool readWhileRunning(QByteArray &got, const std::function<bool(const QByteArray &)> &enough,
                          std::chrono::milliseconds deadline);
    // Reads until `count` bytes have come, never more; what came is returned
    // either way.
    QByteArray readWhileRunning(qsizetype count, std::chrono::milliseconds deadline);
    // Writes everything, letting the event loop turn while the pty is full so
    // the program can take what is in it. False on a write error or deadline.
    bool writeWhileRunning(const QByteArray &bytes, std::chrono::milliseconds deadline);

    // The device goes away: closes the master and our slave descriptor, so the
    // program's side sees a hang-up.
    void hangUp();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};
