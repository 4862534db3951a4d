/*
 * Writes each part to its own temporary file, runs the Python reference script over them in order
 * and returns what it prints, or stops the test run on a failure.
 */
#include "ReferenceDump.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

QString referenceDump(int width, const QList<QByteArray> &parts) {
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty())
        qFatal("python3 is needed for the reference dump");
    QTemporaryDir dir;
    QStringList args{QStringLiteral(KELVORA_REFERENCE_DUMP), QString::number(width)};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Each file is closed at the end of its pass, so its buffered bytes are on disk before
        // Python reads them.
        QFile f(dir.filePath(QString::number(i)));
        if (!f.open(QIODevice::WriteOnly) || f.write(parts[i]) != parts[i].size())
            qFatal("cannot write the reference's input");
        args << f.fileName();
    }
    QProcess p;
    p.start(python, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("the reference dump failed: %s", p.readAllStandardError().constData());
    return QString::fromLatin1(p.readAllStandardOutput());
}
