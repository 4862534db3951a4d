/*
 * Starts Xvfb, reads the display number it reports on standard output and keeps it in the form
 * DISPLAY takes. A failure is left in m_error with m_display empty, so the caller has to check
 * before using it.
 */
#include "XvfbServer.h"

#include <QDeadlineTimer>

using namespace Qt::StringLiterals;

XvfbServer::XvfbServer(const QString &screen) {
    // -displayfd: the server picks a free display and writes its number once
    // it accepts connections.
    m_process.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, screen,
                                u"-nolisten"_s, u"tcp"_s});
    if (!m_process.waitForStarted(10000)) {
        m_error = u"Xvfb did not start (install the xvfb package): "_s + m_process.errorString();
        return;
    }
    QByteArray out;
    const QDeadlineTimer deadline(20000);
    // The number may arrive in pieces, so only the newline shows that it is complete; an early
    // exit ends the wait too.
    while (!out.contains('\n') && !deadline.hasExpired() &&
           m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        out += m_process.readAllStandardOutput();
    }
    if (!out.contains('\n')) {
        m_error =
            u"Xvfb gave no display: "_s + QString::fromLocal8Bit(m_process.readAllStandardError());
        return;
    }
    // Output of "99" and a newline becomes ":99".
    m_display = ':' + out.trimmed();
}

XvfbServer::~XvfbServer() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // A server that ignores the polite request for 5 seconds is killed.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}
