// Recording on Windows: a raw capture holds the received bytes exactly, CR
// and LF and 00 to FF as they came, in a file whose name has Chinese in it;
// a file that cannot be made says why.

#include "capture/CaptureRecorder.h"
#include "comm/CommClock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_WinCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsBytesAsTheyCame_data();
    void keepsBytesAsTheyCame();
    void saysWhyAFileCannotBeMade();
};

namespace {
const CapturePort kPort{1, u"\\\\.\\COM1"_s, u"9600,N,8,1"_s};

// Builds a received-data event stamped with the clock at the moment of the call.
CaptureEvent received(const QByteArray &bytes) {
    CaptureEvent event;
    event.kind = CaptureEvent::Kind::Received;
    event.timeNs = commClockNs();
    event.bytes = bytes;
    return event;
}
} // namespace

void tst_WinCapture::keepsBytesAsTheyCame_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    // Bytes that a file in Windows text mode would alter: a lone LF gains a CR, and 1a can end the
    // reading.
    QTest::newRow("0a | 0d 0a | 1a") << u"line.bin"_s << "\n\r\n\x1a"_ba;
    QTest::newRow("00 to ff") << u"all.bin"_s << all;
    QTest::newRow("接收记录.bin") << u"接收记录.bin"_s << u"中文\r\n"_s.toUtf8();
}

void tst_WinCapture::keepsBytesAsTheyCame() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    {
        CaptureRecorder recorder;
        QString detail;
        QVERIFY2(recorder.start(path, CaptureFormat::Raw, kPort, true, nullptr, &detail),
                 qPrintable(detail));
        // Two events must join with nothing between them. "line.bin" splits into 0a and 0d 0a 1a;
        // the Chinese row splits inside its first UTF-8 character, e4 from b8 ad, so decoding each
        // event as text would damage it.
        recorder.record(received(bytes.left(1)));
        recorder.record(received(bytes.mid(1)));
        recorder.stop();
        // The file is compared only after the writers have finished; reading sooner could find it
        // incomplete.
        QVERIFY(recorder.waitForWriters(10000));
    }
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    // Opened without the Text flag, so reading translates nothing either. Hex keeps control bytes
    // legible when the comparison fails.
    QCOMPARE(file.readAll().toHex(' '), bytes.toHex(' '));
}

void tst_WinCapture::saysWhyAFileCannotBeMade() {
    CaptureRecorder recorder;
    CaptureProblem problem = CaptureProblem::None;
    QString detail;
    // The folder is missing, not just the file, which must give NoFolder along with a non-empty
    // detail.
    QVERIFY(!recorder.start(u"C:\\kelvora-no-such-folder\\x.bin"_s, CaptureFormat::Raw, kPort, true,
                            &problem, &detail));
    QCOMPARE(problem, CaptureProblem::NoFolder);
    QVERIFY(!detail.isEmpty());
    // A failed start must not leave the recorder in its recording state.
    QVERIFY(!recorder.isRecording());
}

QTEST_GUILESS_MAIN(tst_WinCapture)
#include "tst_wincapture.moc"
