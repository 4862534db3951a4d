/*
 * Runs the hold_device helper and turns its first line of output into number and detail. The
 * constructor blocks until that line comes, the helper ends or 30 seconds pass. The destructor
 * closes the helper's stdin, its sign to let go of the device, and kills it if it has not ended
 * after 10 seconds.
 */
#include "SecondProgram.h"

#include <QDeadlineTimer>
#include <QStringList>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

SecondProgram::SecondProgram(const QString &mode, const QString &device, bool unprivileged) {
    QString program = QStringLiteral(HOLD_DEVICE);
    QStringList arguments{mode, device};
    if (unprivileged) {
        // setpriv takes the user and group options first, then the helper's path and the helper's
        // own arguments.
        arguments =
            QStringList{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, program} +
            arguments;
        program = u"setpriv"_s;
    }
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(10000)) {
        detail = u"could not start %1: %2"_s.arg(program, m_process.errorString());
        return;
    }
    const QDeadlineTimer end(30s);
    while (!m_process.canReadLine() && !end.hasExpired()) {
        if (!m_process.waitForReadyRead(int(end.remainingTime())))
            break;
    }
    const QString line = QString::fromLocal8Bit(m_process.readLine().trimmed());
    bool ok = false;
    // "0 held" gives 0 and "held". Without a line the text is empty, the conversion fails and
    // number becomes -1.
    number = line.section(u' ', 0, 0).toInt(&ok);
    if (!ok)
        number = -1;
    detail = line.section(u' ', 1);
}

SecondProgram::~SecondProgram() {
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString lockFileOf(const QString &device) {
    // /dev/pts/3 gives /run/lock/LCK..pts_3. The five characters are dropped unchecked, so the
    // path must start with /dev/.
    QString name = device.mid(5); // after "/dev/"
    return u"/run/lock/LCK.."_s + name.replace(u'/', u'_');
}
