#pragma once

// The device side of a COM port under Wine. The harness (run-under-wine) maps
// COM1 to COM3 to ptys whose masters ptypeer.py holds, and names its control
// port in KELVORA_PEER; a PeerLink is one of those masters, reached through
// the loopback, since a Windows program cannot open a pty's master.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <chrono>

class PeerLink {
public:
    // Aborts the test run (qFatal) when the peer cannot be reached. Whatever
    // was left in the pty from before is dropped.
    explicit PeerLink(int port);
    PeerLink(const PeerLink &) = delete;
    PeerLink &operator=(const PeerLink &) = delete;

    // Writes everything; false on a write error.
    bool write(const QByteArray &bytes);
    // Queues the bytes and returns: they go out while the event loop runs, as
    // fast as the pty takes them.
    void queue(const QByteArray &bytes) { m_socket.write(bytes); }
    // What the program sent, until `count` bytes have come or the deadline
    // passes. The event loop runs meanwhile.
    QByteArray read(qsizetype count, std::chrono::milliseconds deadline);
    // Whatever arrives until `quiet` passes without a byte (or `deadline`).
    QByteArray readUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds deadline);

    // The line's settings as tcgetattr reads them on the pty: "9600,N,8,1".
    static QString lineSettings(int port);
    // The device goes away: the pty's master is closed.
    static bool hangUp(int port);
    // A new pty for COM`port`, Wine's link pointed at it: the device comes
    // back. Its path, or empty when the peer could not.
    static QString renew(int port);
    // The device stops taking what the program sends, or takes it again.
    static bool hold(int port);
    static bool release(int port);
    // A real serial server on 127.0.0.1 for pty `port`'s device side, the
    // modem-line shim playing its lines: kind "ser2net" (RFC 2217) or
    // "pyserial" (python3-serial's example server). Its TCP port, or 0 with
    // the reason in `failure`.
    static quint16 serve(int port, const QString &kind, QString *failure = nullptr);
    // A relay in front of pty `port`'s server that holds its DO COM-PORT
    // back for `delaySeconds`; the relay's TCP port, or 0.
    static quint16 delayAgreement(int port, double delaySeconds);
    // The server killed (SIGKILL) and gone, or started again on its port.
    static bool killServer(int port);
    static bool restartServer(int port);
    // Seconds until the next keepalive probe of the connection to
    // 127.0.0.1:`serverPort`, as this side's kernel holds it; negative when
    // it has no keepalive timer.
    static double keepAliveLeft(quint16 serverPort);
    // Established connections to 127.0.0.1:`serverPort`, counted on the
    // clients' side; -1 when the peer cannot say.
    static int clientsOf(quint16 serverPort);
    // What the shim saw the server do to the pty's lines, oldest first:
    // "DTR on", "RTS off", "BREAK on", ...
    static QStringList serverLineCalls(int port);
    // An lrzsz program (`command`: its name and arguments) on pty `port`'s
    // device side, run in `folder` (a path of this machine, no spaces);
    // false when it could not start.
    static bool runProgram(int port, const QString &folder, const QStringList &command);
    // Its exit code once it ended, waiting up to `seconds` (then killed: -1).
    static int programExit(int port, int seconds);
    // The pty the harness mapped COM`port` to, or the missing path for COM4.
    static QString mappedPath(int port);
    // Empty when COM1 to COM4 are mapped in Wine's registry to where the
    // harness put them, which is to be checked before any port is opened
    // (Wine maps COM numbers left unmapped to the machine's own serial
    // ports); else what is wrong.
    static QString mappingProblem();

private:
    static QString ask(const QString &command,
                       std::chrono::milliseconds deadline = std::chrono::seconds(10));

    QTcpSocket m_socket;
};
