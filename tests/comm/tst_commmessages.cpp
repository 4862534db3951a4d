// The stderr line every failure writes.

#include "StderrCapture.h"
#include "comm/CommMessages.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Captures stderr while one message is written and checks that it arrives as a single line, after
// the program's prefix and with its non-ASCII characters intact.
class tst_CommMessages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stderrLine();
};

void tst_CommMessages::stderrLine() {
    StderrCapture capture;
    writeStderrLine(u"COM1 (/dev/pts/7): 设备 é refused"_s);
    QCOMPARE(capture.programLines(), QStringList{u"kelvora: COM1 (/dev/pts/7): 设备 é refused"_s});
}

QTEST_GUILESS_MAIN(tst_CommMessages)
#include "tst_commmessages.moc"
