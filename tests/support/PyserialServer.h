#pragma once

// pyserial's RFC 2217 server for tests: Debian's python3-serial example
// script, copied here with its listening socket bound to 127.0.0.1 instead of
// every address, serving one device (a pty of the test's). The server reads
// the modem lines, which a pty refuses: the test runs with the modem-line
// shim preloaded and answering for that pty (ModemLineShim), which the
// server's process inherits.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class PyserialServer {
public:
    explicit PyserialServer(const QString &device);
    ~PyserialServer();
    PyserialServer(const PyserialServer &) = delete;
    PyserialServer &operator=(const PyserialServer &) = delete;

    // Starts it and waits until it listens. Fails the test run (qFatal) when
    // python3 or the script is missing or the server does not come up.
    void start();
    // Kills it (SIGKILL, as a server that dies) and waits until it is gone.
    void kill();
    // After kill(): starts it again on the port it had.
    void restart();

    quint16 port() const { return m_port; }
    // "rfc2217://127.0.0.1:PORT".
    QString address() const;
    QString log() const; // what the server printed

    static constexpr const char *kExample =
        "/usr/share/doc/python3-serial/examples/rfc2217_server.py";

private:
    void startOn(quint16 port);

    QString m_device;
    quint16 m_port = 0;
    QTemporaryDir m_dir;
    QString m_script;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_log;
};
