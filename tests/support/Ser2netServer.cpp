#include "Ser2netServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <QtGlobal>

using namespace Qt::StringLiterals;

Ser2netServer::Ser2netServer(const QString &device, Accepter accepter, int bufferSize)
    : m_device(device)
    , m_accepter(accepter)
    , m_bufferSize(bufferSize) {}

Ser2netServer::~Ser2netServer() {
    stop();
}

// Port 0 makes the system pick a free one. The probe closes on return, so the port is released,
// not reserved.
quint16 Ser2netServer::freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("no free TCP port on 127.0.0.1: %s", qPrintable(probe.errorString()));
    return probe.serverPort();
}

// The port is matched as the kernel prints it, in four upper-case hex digits: 80 gives "50",
// padded to "0050"; 8080 gives "1F90". A table that cannot be opened counts as not listening.
bool Ser2netServer::listening(quint16 port) {
    QFile table(u"/proc/net/tcp"_s);
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // local_address is "0100007F:PORT" in hex; state 0A is LISTEN.
    const QByteArray local =
        "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The fields are slot, local address, remote address and state; the size check skips the
        // empty piece after the last newline.
        if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
            return true;
    }
    return false;
}

// Returns -1 when the table cannot be opened, which keeps that apart from 0 clients.
int Ser2netServer::connectedClients(quint16 port) {
    QFile table(u"/proc/net/tcp"_s);
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    // rem_address is the server's end; state 01 is ESTABLISHED.
    const QByteArray remote =
        "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int count = 0;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[2] == remote && fields[3] == "01")
            ++count;
    }
    return count;
}

QString Ser2netServer::address() const {
    return (m_accepter == Accepter::Rfc2217 ? u"rfc2217://127.0.0.1:%1"_s : u"tcp://127.0.0.1:%1"_s)
        .arg(m_port);
}

// Reading takes the output out of the process object, so a second call gives only what came since.
// After stop() the result is empty.
QString Ser2netServer::log() const {
    return m_process ? QString::fromLocal8Bit(m_process->readAllStandardOutput() +
                                              m_process->readAllStandardError())
                     : QString();
}

void Ser2netServer::start() {
    const QString program =
        QStandardPaths::findExecutable(u"ser2net"_s, {u"/usr/sbin"_s, u"/usr/bin"_s});
    if (program.isEmpty())
        qFatal("ser2net is not installed (Debian package ser2net; scripts/install-deps)");
    if (!m_dir.isValid())
        qFatal("no temporary folder for ser2net");
    // The free port can be taken by another test before ser2net binds it.
    QString failure;
    for (int attempt = 0; attempt < 5; ++attempt) {
        failure = startOn(program, freePort());
        if (failure.isEmpty())
            return;
        // Drops the failed process, whose output is already in `failure`, before the next try on a
        // new port.
        stop();
    }
    qFatal("ser2net did not come up: %s", qPrintable(failure));
}

void Ser2netServer::restart() {
    const QString program =
        QStandardPaths::findExecutable(u"ser2net"_s, {u"/usr/sbin"_s, u"/usr/bin"_s});
    if (program.isEmpty())
        qFatal("ser2net is not installed (Debian package ser2net; scripts/install-deps)");
    // m_port survives this call. There is one attempt only, since a different port would break the
    // promise of the same address.
    stop();
    if (const QString failure = startOn(program, m_port); !failure.isEmpty())
        qFatal("ser2net did not come back on port %u: %s", unsigned(m_port), qPrintable(failure));
}

QString Ser2netServer::startOn(const QString &program, quint16 port) {
    m_port = port;
    const QString accepter = m_accepter == Accepter::Rfc2217 ? u"telnet(rfc2217),tcp"_s : u"tcp"_s;
    // The arg() calls fill %1 to %4 in order, and the one buffer size lands in both %4 places.
    // "%YAML" has no digit after the percent sign, so it stays as it is.
    const QString config = uR"(%YAML 1.1
---
connection: &kelvora
  accepter: %1,127.0.0.1,%2
  connector: serialdev,%3,9600n81,local
  options:
    kickolduser: false
    dev-to-net-bufsize: %4
    net-to-dev-bufsize: %4
)"_s.arg(accepter)
                               .arg(m_port)
                               .arg(m_device)
                               .arg(m_bufferSize);
    const QString configPath = m_dir.filePath(u"ser2net.yaml"_s);
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) != config.toUtf8().size())
        qFatal("cannot write %s", qPrintable(configPath));
    // Closing flushes the text, so ser2net finds the whole configuration when it opens the file.
    file.close();

    m_process = std::make_unique<QProcess>();
    // -n: stay in the foreground, a child of ours; -u: no UUCP lock files;
    // -P: a pid file of its own rather than the system one.
    m_process->start(program, {u"-n"_s, u"-u"_s, u"-c"_s, configPath, u"-P"_s,
                               m_dir.filePath(u"ser2net.pid"_s)});
    if (!m_process->waitForStarted(5000))
        return m_process->errorString();
    const QDeadlineTimer deadline(10000);
    // A started process may not have bound its port yet, hence the polling every 5 ms. It gives up
    // when the process is no longer running or after 10 s.
    while (!listening(m_port)) {
        if (m_process->state() != QProcess::Running || deadline.hasExpired())
            return u"port %1: %2"_s.arg(m_port).arg(log());
        QThread::msleep(5);
    }
    return {};
}

bool Ser2netServer::running() const {
    return m_process && m_process->state() == QProcess::Running;
}

// Asks with SIGTERM and turns to SIGKILL if the process is still there after 5 s. A second call
// returns at once, so the destructor may follow an explicit stop().
void Ser2netServer::stop() {
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}
