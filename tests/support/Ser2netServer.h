#pragma once

// A real ser2net for tests, started here on 127.0.0.1 with a configuration
// of its own, serving one device (a pty of the test's). No system service is
// used; the server goes with the object.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class Ser2netServer {
public:
    enum class Accepter { Rfc2217, RawTcp };

    // ser2net's own default is 64 bytes each way.
    static constexpr int kLargeBuffers = 64 * 1024;

    Ser2netServer(const QString &device, Accepter accepter = Accepter::Rfc2217,
                  int bufferSize = kLargeBuffers);
    ~Ser2netServer();
    Ser2netServer(const Ser2netServer &) = delete;
    Ser2netServer &operator=(const Ser2netServer &) = delete;

    // Starts it and waits until it listens. Fails the test run (qFatal) when
    // ser2net is missing or does not come up: these tests need it.
    void start();
    // Ends it (SIGTERM) and waits until it is gone; its clients lose the line.
    void stop();
    bool running() const;
    // After stop(): starts it again on the port it had, as a server that
    // comes back. Fails the test run when that port cannot be had again.
    void restart();

    quint16 port() const { return m_port; }
    // "rfc2217://127.0.0.1:PORT" or "tcp://127.0.0.1:PORT".
    QString address() const;
    QString log() const; // what ser2net printed
    qint64 pid() const { return m_process ? m_process->processId() : 0; }

    // A TCP port of 127.0.0.1 with nothing listening on it now.
    static quint16 freePort();
    // Whether something listens on 127.0.0.1:port (from /proc/net/tcp).
    static bool listening(quint16 port);
    // Established connections to 127.0.0.1:port, counted on the clients' side.
    static int connectedClients(quint16 port);

private:
    // Empty once ser2net listens on `port`, else what went wrong.
    QString startOn(const QString &program, quint16 port);

    QString m_device;
    Accepter m_accepter;
    int m_bufferSize;
    quint16 m_port = 0;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
};
