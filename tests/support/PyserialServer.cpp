/*
 * Runs pyserial's example RFC 2217 server as a child process bound to the loopback address. The
 * constructor writes a patched copy of the script into a temporary folder; start() and restart()
 * both go through startOn(), which ends any earlier process, launches the copy and polls until the
 * port listens. kill() moves the output of a finished process into m_log, so log() covers earlier
 * runs as well as the present one.
 */
#include "PyserialServer.h"

#include "Ser2netServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

PyserialServer::PyserialServer(const QString &device)
    : m_device(device) {
    QFile example(QString::fromLatin1(kExample));
    if (!example.open(QIODevice::ReadOnly))
        qFatal("%s: %s (install python3-serial: scripts/install-test-deps)", kExample,
               qPrintable(example.errorString()));
    QByteArray script = example.readAll();
    const QByteArray anyAddress = "srv.bind(('', args.localport))";
    // QByteArray::replace does nothing when the text is absent, so without this check a reworded
    // script would quietly listen on every address.
    if (!script.contains(anyAddress))
        qFatal("%s no longer binds with %s: the test cannot bind it to 127.0.0.1", kExample,
               anyAddress.constData());
    script.replace(anyAddress, "srv.bind(('127.0.0.1', args.localport))");
    m_script = m_dir.filePath(u"rfc2217_server.py"_s);
    QFile copy(m_script);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(script) != script.size())
        qFatal("cannot write %s", qPrintable(m_script));
}

PyserialServer::~PyserialServer() {
    kill();
}

QString PyserialServer::address() const {
    return u"rfc2217://127.0.0.1:%1"_s.arg(m_port);
}

QString PyserialServer::log() const {
    return QString::fromUtf8(m_log + (m_process ? m_process->readAll() : QByteArray()));
}

void PyserialServer::start() {
    startOn(Ser2netServer::freePort());
}

void PyserialServer::restart() {
    // Port 0 means startOn() has not yet run, so there is no port to come back on.
    if (m_port == 0)
        qFatal("PyserialServer::restart before start");
    startOn(m_port);
}

void PyserialServer::startOn(quint16 port) {
    // This must come before m_port changes, since kill() waits for the old port to stop listening.
    kill();
    // Debian's, whose modules python3-serial adds to (not another python3
    // that may come first on the PATH).
    const QString python = u"/usr/bin/python3"_s;
    if (!QFile::exists(python))
        qFatal("%s is missing (scripts/install-test-deps)", qPrintable(python));
    m_port = port;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(python, {m_script, u"-p"_s, QString::number(port), m_device});
    if (!m_process->waitForStarted(10000))
        qFatal("cannot start %s: %s", qPrintable(python), qPrintable(m_process->errorString()));
    // The port may still be in TIME_WAIT's hands for a moment after a kill;
    // the script sets SO_REUSEADDR, so it comes up at once or fails.
    const QDeadlineTimer end(20s);
    while (!Ser2netServer::listening(port)) {
        if (m_process->state() == QProcess::NotRunning || end.hasExpired())
            qFatal("pyserial's RFC 2217 server did not come up on 127.0.0.1:%d: %s", int(port),
                   qPrintable(log()));
        // Serves as the pause between polls and also lets QProcess notice an exit, as no event
        // loop turns here; state() above depends on that.
        m_process->waitForReadyRead(20);
    }
}

void PyserialServer::kill() {
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
    // Unread output goes with the QProcess object, so it is saved before the reset.
    m_log += m_process->readAll();
    m_process.reset();
    const QDeadlineTimer end(10s);
    // Without this wait the next startOn() could take the dying server's socket for the new one's.
    while (Ser2netServer::listening(m_port) && !end.hasExpired())
        QThread::msleep(5); // the kernel lets the socket go after the process
}
