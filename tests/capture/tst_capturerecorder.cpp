// Recording to real files: raw bytes exactly, the log, and the ways a disk
// fails (full, unwritable, too slow).

#include "CaptureLogParser.h"
#include "capture/CaptureRecorder.h"
#include "comm/CommClock.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const CapturePort kPort{1, u"/dev/pts/9"_s, u"115200,N,8,1"_s};

CaptureEvent captured(CaptureEvent::Kind kind, const QByteArray &bytes) {
    CaptureEvent e;
    e.kind = kind;
    e.timeNs = commClockNs();
    e.bytes = bytes;
    return e;
}

QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

QByteArray fileContents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 fileSize(const QString &path) {
    return QFileInfo(path).size();
}
} // namespace

class tst_CaptureRecorder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rawIsTheReceivedBytesExactly() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"flood.bin"_s);
        const QByteArray data = randomBytes(8 * 1024 * 1024, 7);
        {
            CaptureRecorder recorder;
            QVERIFY(recorder.start(path, CaptureFormat::Raw, kPort, true));
            qsizetype at = 0;
            for (int i = 0; at < data.size(); ++i) {
                const qsizetype n = std::min<qsizetype>(1 + (i * 7919) % 70000, data.size() - at);
                recorder.record(captured(CaptureEvent::Kind::Received, data.mid(at, n)));
                if (i % 3 == 0)
                    recorder.record(captured(CaptureEvent::Kind::Sent, "not in a raw file"));
                at += n;
            }
            recorder.stop();
            QVERIFY(recorder.waitForWriters(10000));
        }
        QCOMPARE(fileContents(path), data);
    }

    void logHoldsBothDirections() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"session.log"_s);
        CaptureRecorder recorder;
        QVERIFY(recorder.start(path, CaptureFormat::Log, kPort, true));
        recorder.record(captured(CaptureEvent::Kind::Sent, "AT\r\n"));
        recorder.record(captured(CaptureEvent::Kind::Received, "OK\r\n"));
        CaptureEvent closed = captured(CaptureEvent::Kind::Closed, {});
        closed.port = kPort;
        recorder.record(closed);
        recorder.stop();
        QVERIFY(recorder.waitForWriters(10000));
        const CaptureLog log = parseCaptureLog(fileContents(path));
        QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
        QCOMPARE(log.frames(u"TX"_s), QList<QByteArray>{"AT\r\n"});
        QCOMPARE(log.frames(u"RX"_s), QList<QByteArray>{"OK\r\n"});
        QStringList events;
        for (const CaptureLogLine &line : log.events())
            events.append(line.event);
        QCOMPARE(events, (QStringList{u"START"_s, u"CLOSE"_s, u"STOP"_s}));
    }

    void destroyingWritesEverythingOut() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"exit.bin"_s);
        const QByteArray data = randomBytes(3 * 1024 * 1024 + 5, 3);
        {
            CaptureRecorder recorder;
            QVERIFY(recorder.start(path, CaptureFormat::Raw, kPort, true));
            recorder.record(captured(CaptureEvent::Kind::Received, data));
        }
        QCOMPARE(fileContents(path), data);
    }

    void flushesWhileRecording_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("raw") << int(CaptureFormat::Raw);
        QTest::newRow("log") << int(CaptureFormat::Log);
    }
    void flushesWhileRecording() {
        QFETCH(int, format);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"live"_s);
        CaptureRecorder recorder;
        QVERIFY(recorder.start(path, CaptureFormat(format), kPort, true));
        recorder.record(captured(CaptureEvent::Kind::Received, "1234567"));
        // Reaches the file without a stop; the promise is within a second,
        // the deadline leaves room for a loaded machine.
        if (CaptureFormat(format) == CaptureFormat::Raw) {
            QTRY_COMPARE_WITH_TIMEOUT(fileContents(path), QByteArray("1234567"), 5000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(parseCaptureLog(fileContents(path)).bytes(u"RX"_s),
                                      QByteArray("1234567"), 5000);
        }
        QVERIFY(recorder.isRecording());
    }

    void stopIsAtOnceAndAnnounced() {
        QTemporaryDir dir;
        CaptureRecorder recorder;
        QSignalSpy changed(&recorder, &CaptureRecorder::recordingChanged);
        QSignalSpy failed(&recorder, &CaptureRecorder::failed);
        QVERIFY(recorder.start(dir.filePath(u"a.log"_s), CaptureFormat::Log, kPort, false));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toBool(), true);
        recorder.stop();
        QVERIFY(!recorder.isRecording());
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed[1][0].toBool(), false);
        QVERIFY(recorder.waitForWriters(10000));
        QCoreApplication::processEvents();
        QCOMPARE(failed.size(), 0);
    }

    void fullDiskStopsWithOneMessage_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("raw") << int(CaptureFormat::Raw);
        QTest::newRow("log") << int(CaptureFormat::Log);
    }
    void fullDiskStopsWithOneMessage() {
        QFETCH(int, format);
        QVERIFY2(QFileInfo::exists(u"/dev/full"_s), "this test needs /dev/full");
        CaptureRecorder recorder;
        QSignalSpy failed(&recorder, &CaptureRecorder::failed);
        QVERIFY(recorder.start(u"/dev/full"_s, CaptureFormat(format), kPort, true));
        for (int i = 0; i < 50; ++i)
            recorder.record(captured(CaptureEvent::Kind::Received, QByteArray(4096, 'x')));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        QVERIFY(!recorder.isRecording());
        const QString message = failed[0][0].toString();
        QVERIFY2(message.contains(u"磁盘已满"_s), qPrintable(message));
        QVERIFY2(message.contains(u"已写入 0 字节"_s), qPrintable(message));
        QVERIFY2(message.contains(u"/dev/full"_s), qPrintable(message));
        // More data and a stop say nothing more.
        recorder.record(captured(CaptureEvent::Kind::Received, "more"));
        recorder.stop();
        QTest::qWait(50);
        QCOMPARE(failed.size(), 1);
    }

    void unwritablePlaces_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("under a regular file") << u"FILE/x.log"_s << u"路径中有一段不是文件夹"_s;
        QTest::newRow("a missing folder") << u"DIR/missing/x.log"_s << u"文件夹不存在"_s;
        QTest::newRow("a folder") << u"DIR"_s << u"这是一个文件夹"_s;
        QTest::newRow("/proc") << u"/proc/kelvora-capture.log"_s << u"无法在此处创建文件"_s;
        QTest::newRow("no name") << u""_s << u"没有文件名"_s;
    }
    void unwritablePlaces() {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QFile file(dir.filePath(u"plain"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        path.replace(u"FILE"_s, file.fileName()).replace(u"DIR"_s, dir.path());

        CaptureRecorder recorder;
        QSignalSpy changed(&recorder, &CaptureRecorder::recordingChanged);
        QString why, detail;
        QVERIFY(!recorder.start(path, CaptureFormat::Log, kPort, true, &why, &detail));
        QVERIFY(!recorder.isRecording());
        QCOMPARE(changed.size(), 0);
        QVERIFY(!why.isEmpty());
        QVERIFY(!detail.isEmpty());
        if (!reason.isEmpty())
            QCOMPARE(why, reason);
    }

    void tooSlowADiskStopsWithOneMessage() {
        // A pipe nobody reads is a disk that takes nothing: the writer blocks,
        // the queue fills, and the recording stops at once without waiting.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"slow.bin"_s);
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);

        CaptureRecorder recorder;
        recorder.setQueueBound(1024 * 1024);
        QSignalSpy failed(&recorder, &CaptureRecorder::failed);
        QVERIFY(recorder.start(path, CaptureFormat::Raw, kPort, true));
        const QByteArray piece(16 * 1024, 'z');
        QElapsedTimer pushing;
        pushing.start();
        int pushed = 0;
        while (recorder.isRecording() && pushed < 1000) {
            recorder.record(captured(CaptureEvent::Kind::Received, piece));
            ++pushed;
        }
        QVERIFY(!recorder.isRecording());
        QVERIFY2(pushed < 1000, "the queue never filled");

        // Drain the pipe as a late reader would; the writer then ends and
        // the message names what reached the file.
        qint64 drained = 0;
        QSocketNotifier readable(reader, QSocketNotifier::Read);
        connect(&readable, &QSocketNotifier::activated, this, [&] {
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(reader, buffer, sizeof buffer)) > 0)
                drained += n;
        });
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        const QString message = failed[0][0].toString();
        QVERIFY2(message.contains(u"跟不上"_s), qPrintable(message));
        QTRY_VERIFY(recorder.waitForWriters(0));
        QTest::qWait(20);
        QCOMPARE(message,
                 u"记录已停止：磁盘写入跟不上接收的数据。已写入 %1 字节到 %2。"_s.arg(drained).arg(
                     path));
        ::close(reader);
    }

    void aNewRecordingWhileTheLastIsWrittenOut() {
        QTemporaryDir dir;
        const QByteArray first = randomBytes(4 * 1024 * 1024, 11);
        CaptureRecorder recorder;
        QVERIFY(recorder.start(dir.filePath(u"1.bin"_s), CaptureFormat::Raw, kPort, true));
        recorder.record(captured(CaptureEvent::Kind::Received, first));
        QVERIFY(recorder.start(dir.filePath(u"2.bin"_s), CaptureFormat::Raw, kPort, true));
        recorder.record(captured(CaptureEvent::Kind::Received, "second"));
        recorder.stop();
        QVERIFY(recorder.waitForWriters(10000));
        QCOMPARE(fileContents(dir.filePath(u"1.bin"_s)), first);
        QCOMPARE(fileContents(dir.filePath(u"2.bin"_s)), QByteArray("second"));
        QCOMPARE(fileSize(dir.filePath(u"2.bin"_s)), 6);
    }
};

QTEST_GUILESS_MAIN(tst_CaptureRecorder)
#include "tst_capturerecorder.moc"
