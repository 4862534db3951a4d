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

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const CapturePort kPort{1, u"/dev/pts/9"_s, u"115200,N,8,1"_s};

// Stamps the event with the clock's present time, so events recorded one after another carry times
// in that order. The port stays unset; a caller that needs one fills it in.
CaptureEvent captured(CaptureEvent::Kind kind, const QByteArray &bytes) {
    CaptureEvent e;
    e.kind = kind;
    e.timeNs = commClockNs();
    e.bytes = bytes;
    return e;
}

// The same seed gives the same bytes on each run, so a failure can be repeated. fillRange counts
// in 32-bit words, hence size / 4.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// A file that cannot be opened reads as empty, which lets the polling checks call this before the
// data has arrived or while the file is missing.
QByteArray fileContents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 fileSize(const QString &path) {
    return QFileInfo(path).size();
}

// Fills the file system that path is on, leaving room bytes free.
bool fillDisk(const QString &path, qint64 room) {
    QFile filler(path);
    // Unbuffered, so that each write reaches the file system and comes back short when it is full.
    // A buffer would accept blocks that the disk has no room for.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    // Cutting the filler frees the room: one of 262,144 bytes with a room of 8192 would shrink to
    // 253,952. The lower limit of 0 covers a disk smaller than the room asked for.
    return filler.resize(std::max<qint64>(0, filler.size() - room));
}

// A write that waits until the test lets it through.
class Gate {
public:
    // Called on the writer's thread. It marks the arrival before it waits, so the test can tell
    // that a write is under way. The predicate lets a call through at once when the gate is
    // already open, and covers spurious wake-ups.
    void pass() {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.wait(lock, [this] { return m_open; });
    }
    void open() {
        {
            // The inner block releases the mutex before the notification, so a woken thread does
            // not run straight into a lock still held here.
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    bool entered() {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }

private:
    // Guards both flags, which the writer's thread and the test's thread share.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Stays true once set: after open(), later writes pass without waiting.
    bool m_open = false;
    bool m_entered = false;
};
} // namespace

// Each test records into a temporary folder of its own. The recorder writes from another thread,
// so a test either waits with waitForWriters() before it reads the file or polls with the QTRY
// macros, which also run the event loop that delivers failed().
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
                // Uneven pieces from 1 to 70,000 bytes: 1, 7920, 15,839 and so on, wrapping at the
                // tenth to 1272. The minimum cuts the last piece to what is left.
                const qsizetype n = std::min<qsizetype>(1 + (i * 7919) % 70000, data.size() - at);
                recorder.record(captured(CaptureEvent::Kind::Received, data.mid(at, n)));
                // Every third round adds a send, whose bytes must not turn up in the raw file.
                if (i % 3 == 0)
                    recorder.record(captured(CaptureEvent::Kind::Sent, "not in a raw file"));
                at += n;
            }
            // stop() ends the recording but does not wait for the disk; the file is complete once
            // the writers are done.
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
        // The CLOSE line names the port, which captured() leaves unset.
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
            // There is no stop() here: the end of this block destroys the recorder while data may
            // still be queued, and the destructor has to write it all before the file is compared.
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
            // The log is parsed while still unfinished, with a START line but no STOP, so the
            // comparison takes the received bytes and leaves the rest aside.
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
        // No event loop runs between start() and this check, so the signal has to be emitted
        // inside the call itself.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toBool(), true);
        recorder.stop();
        QVERIFY(!recorder.isRecording());
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed[1][0].toBool(), false);
        QVERIFY(recorder.waitForWriters(10000));
        // A failure reported from the writer's thread would wait in the event queue; this delivers
        // it before the count is taken.
        QCoreApplication::processEvents();
        QCOMPARE(failed.size(), 0);
    }

    void fullDiskStopsWithOneMessage_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("room"); // bytes the disk still takes
        QTest::newRow("raw, full") << int(CaptureFormat::Raw) << 0;
        QTest::newRow("log, full") << int(CaptureFormat::Log) << 0;
        QTest::newRow("raw, 8 KiB left") << int(CaptureFormat::Raw) << 8192;
        QTest::newRow("log, 8 KiB left") << int(CaptureFormat::Log) << 8192;
        QTest::newRow("log, 4 KiB left") << int(CaptureFormat::Log) << 4096;
    }
    void fullDiskStopsWithOneMessage() {
        QFETCH(int, format);
        QFETCH(int, room);
        if (::geteuid() != 0)
            QSKIP("needs root: mounts a small tmpfs as the full disk");
        QTemporaryDir dir;
        const QByteArray mountPoint = QFile::encodeName(dir.path());
        QVERIFY2(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=256k") == 0,
                 "could not mount a tmpfs");
        // Declared after dir and before the recorder, so on leaving the recorder goes first, then
        // the mount, then the folder. The lazy unmount works even if a file on it is still open.
        const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
        QVERIFY(fillDisk(dir.filePath(u"filler"_s), room));
        const QString path = dir.filePath(u"capture"_s);

        CaptureRecorder recorder;
        QSignalSpy failed(&recorder, &CaptureRecorder::failed);
        // Starting succeeds even with no room left, since an empty file takes no data block on the
        // tmpfs. The failure comes with the first bytes written.
        QVERIFY(recorder.start(path, CaptureFormat(format), kPort, true));
        const QByteArray data = randomBytes(64 * 1024, 5);
        // 65,536 bytes in pieces of 1000, the last one 536: far more than the largest room of
        // 8192.
        for (qsizetype at = 0; at < data.size(); at += 1000)
            recorder.record(captured(CaptureEvent::Kind::Received, data.mid(at, 1000)));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        QVERIFY(!recorder.isRecording());
        // The message may arrive before the writer has finished, so the file is read once no
        // writer is left.
        QTRY_VERIFY(recorder.waitForWriters(0));
        const QByteArray file = fileContents(path);
        QCOMPARE(failed[0][0].value<CaptureProblem>(), CaptureProblem::DiskFull);
        // The size reported to the user has to match what is really in the file, after any cut
        // back to whole lines.
        QCOMPARE(failed[0][1].toLongLong(), file.size());
        QCOMPARE(failed[0][2].toString(), path);
        if (CaptureFormat(format) == CaptureFormat::Raw) {
            // What did fit is an unbroken beginning of the data, with nothing skipped or repeated.
            QCOMPARE(file, data.first(file.size()));
        } else {
            // Whole lines only, so a parser never meets half of one.
            QVERIFY2(file.isEmpty() || file.endsWith('\n'), file.right(200).constData());
            const CaptureLog log = parseCaptureLog(file);
            QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
            QVERIFY(data.startsWith(log.bytes(u"RX"_s)));
        }
        // Half the room is asked for, not all of it, because a log drops a line that does not fit
        // whole. With 8192 bytes left the file must exceed 4096.
        if (room > 0)
            QVERIFY2(file.size() > room / 2, "the room left was not used");
        // More data and a stop say nothing more.
        recorder.record(captured(CaptureEvent::Kind::Received, "more"));
        recorder.stop();
        // Runs the event loop for a moment, so that a late second message would be counted.
        QTest::qWait(50);
        QCOMPARE(failed.size(), 1);
    }

    void aFileDeletedOrMovedStopsWithOneMessage_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("rm the file") << u"rm"_s;
        QTest::newRow("rm -r its folder") << u"rm -r"_s;
        QTest::newRow("mv the file") << u"mv"_s;
    }
    void aFileDeletedOrMovedStopsWithOneMessage() {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"captures"_s);
        // The file gets a folder of its own, so that "rm -r" can remove that folder while the
        // temporary one around it stays.
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + u"/live.bin"_s;
        CaptureRecorder recorder;
        QSignalSpy failed(&recorder, &CaptureRecorder::failed);
        QSignalSpy changed(&recorder, &CaptureRecorder::recordingChanged);
        QVERIFY(recorder.start(path, CaptureFormat::Raw, kPort, true));
        recorder.record(captured(CaptureEvent::Kind::Received, "before"));
        // Waits until "before" is on the disk, so the file is lost in the middle of a recording
        // and the count of bytes written starts from 6.
        QTRY_COMPARE_WITH_TIMEOUT(fileContents(path), QByteArray("before"), 5000);
        // On Unix an open file can be removed or renamed and writes to it still succeed, so the
        // loss cannot be learned from a failing write.
        if (how == u"rm"_s)
            QVERIFY(QFile::remove(path));
        else if (how == u"rm -r"_s)
            QVERIFY(QDir(folder).removeRecursively());
        else
            QVERIFY(QFile::rename(path, dir.filePath(u"moved.bin"_s)));
        recorder.record(captured(CaptureEvent::Kind::Received, "after"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        // "after" went to the lost file, or the writer saw first that it was lost.
        QCOMPARE(failed[0][0].value<CaptureProblem>(), CaptureProblem::DeletedOrMoved);
        const qint64 written = failed[0][1].toLongLong();
        // 6 is "before" alone; 11 adds the 5 bytes of "after".
        QVERIFY2(written == 6 || written == 11, qPrintable(QString::number(written)));
        QCOMPARE(failed[0][2].toString(), path);
        QVERIFY(!recorder.isRecording());
        // One change from start() and one from the failure, which ends the recording without a
        // stop().
        QCOMPARE(changed.size(), 2);
        recorder.record(captured(CaptureEvent::Kind::Received, "more"));
        QTest::qWait(50);
        QCOMPARE(failed.size(), 1);
    }

    // The words in capitals stand for places in the temporary folder, which does not exist yet
    // when the rows are made; the test puts the real paths in.
    void unwritablePlaces_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<CaptureProblem>("problem");
        QTest::newRow("under a regular file")
            << u"FILE/x.log"_s << CaptureProblem::NotAFolderInPath;
        QTest::newRow("a missing folder") << u"DIR/missing/x.log"_s << CaptureProblem::NoFolder;
        QTest::newRow("a folder") << u"DIR"_s << CaptureProblem::IsFolder;
        // procfs refuses new files even to root, so the row holds whoever runs the test.
        QTest::newRow("/proc") << u"/proc/kelvora-capture.log"_s
                               << CaptureProblem::CannotCreateHere;
        QTest::newRow("no name") << u""_s << CaptureProblem::NoFileName;
        // Opening a FIFO for writing normally blocks until someone reads it, so start() has to
        // refuse it without hanging the caller.
        QTest::newRow("a FIFO nobody reads") << u"FIFO"_s << CaptureProblem::NotRegularFile;
        QTest::newRow("a FIFO with a reader") << u"READ FIFO"_s << CaptureProblem::NotRegularFile;
        QTest::newRow("a device") << u"/dev/null"_s << CaptureProblem::NotRegularFile;
        QTest::newRow("a link to a device") << u"LINK"_s << CaptureProblem::NotRegularFile;
        // Half of a surrogate pair has no UTF-8 form, so the name cannot be turned into the bytes
        // of a file name.
        QTest::newRow("a name with a lone surrogate")
            << u"DIR/"_s + QChar(0xD800) + u".log"_s << CaptureProblem::NameNotInEncoding;
    }
    void unwritablePlaces() {
        QFETCH(QString, path);
        QFETCH(CaptureProblem, problem);
        QTemporaryDir dir;
        QFile file(dir.filePath(u"plain"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QByteArray fifo = QFile::encodeName(dir.filePath(u"fifo"_s));
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        // A reader that would take what is written, were it opened.
        const int reader =
            path == u"READ FIFO"_s ? ::open(fifo.constData(), O_RDONLY | O_NONBLOCK) : -1;
        // Rows other than "READ FIFO" open no reader and hold -1, which must not be closed.
        const auto closeReader = qScopeGuard([&] {
            if (reader >= 0)
                ::close(reader);
        });
        QVERIFY(QFile::link(u"/dev/null"_s, dir.filePath(u"link"_s)));
        // "READ FIFO" has to go before "FIFO"; the other way round, the shorter word would be
        // replaced inside it and leave "READ " in front of the path.
        path.replace(u"READ FIFO"_s, QFile::decodeName(fifo))
            .replace(u"FIFO"_s, QFile::decodeName(fifo))
            .replace(u"LINK"_s, dir.filePath(u"link"_s))
            .replace(u"FILE"_s, file.fileName())
            .replace(u"DIR"_s, dir.path());

        CaptureRecorder recorder;
        QSignalSpy changed(&recorder, &CaptureRecorder::recordingChanged);
        // Starts as None, so a start() that fails without giving a reason does not match any row.
        CaptureProblem why = CaptureProblem::None;
        QString detail;
        QVERIFY(!recorder.start(path, CaptureFormat::Log, kPort, true, &why, &detail));
        QVERIFY(!recorder.isRecording());
        // A recording that did not begin announces no change, not even a start followed by a stop.
        QCOMPARE(changed.size(), 0);
        QVERIFY(!detail.isEmpty());
        QCOMPARE(why, problem);
    }

    void tooSlowADiskStopsWithOneMessage() {
        // A disk that hangs (a stalled network share): the write under way
        // never returns while the test holds the gate shut.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"slow.bin"_s);
        // Shared with the write function, because the writer's thread may still be inside the gate
        // after this test has returned.
        auto gate = std::make_shared<Gate>();
        // Opens the gate on every way out, including a failed check, so that the hanging thread is
        // let go.
        const auto openGate = qScopeGuard([&] { gate->open(); });

        auto recorder = std::make_unique<CaptureRecorder>();
        // 64 pieces of 16 KiB make up this 1 MiB, so the queue fills long before the loop's limit
        // of 1000 pieces, which is there to end the loop if it does not.
        recorder->setQueueBound(1024 * 1024);
        // Replaces the write before the recording starts; once the gate is open the data goes to
        // the file as usual.
        recorder->setWriteFunction([gate](int fd, const char *data, qint64 size) {
            gate->pass();
            return qint64(::write(fd, data, size_t(size)));
        });
        QSignalSpy failed(recorder.get(), &CaptureRecorder::failed);
        QVERIFY(recorder->start(path, CaptureFormat::Raw, kPort, true));
        const QByteArray piece(16 * 1024, 'z');
        int pushed = 0;
        while (recorder->isRecording() && pushed < 1000) {
            recorder->record(captured(CaptureEvent::Kind::Received, piece));
            ++pushed;
            if (pushed == 1) // the writer is in its write before the queue fills
                QTRY_VERIFY_WITH_TIMEOUT(gate->entered(), 10000);
        }
        QVERIFY(!recorder->isRecording());
        QVERIFY2(pushed < 1000, "the queue never filled");

        // Said by the UI thread while the write still hangs.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        QCOMPARE(failed[0][0].value<CaptureProblem>(), CaptureProblem::DiskTooSlow);
        // The first write has not returned, so no byte counts as written.
        QCOMPARE(failed[0][1].toLongLong(), 0);
        QCOMPARE(failed[0][2].toString(), path);
        // The exit does not wait for a writer that has nothing left to write.
        QElapsedTimer exiting;
        exiting.start();
        // Destroys the recorder while the write still hangs. Its queue was given up with the
        // failure, so the destructor should not use up its waiting time.
        recorder.reset();
        QVERIFY2(exiting.elapsed() < CaptureRecorder::kExitWaitMs / 2,
                 qPrintable(u"%1 ms"_s.arg(exiting.elapsed())));
        QCOMPARE(failed.size(), 1);
    }

    void aNewRecordingWhileTheLastIsWrittenOut() {
        QTemporaryDir dir;
        const QByteArray first = randomBytes(4 * 1024 * 1024, 11);
        CaptureRecorder recorder;
        QVERIFY(recorder.start(dir.filePath(u"1.bin"_s), CaptureFormat::Raw, kPort, true));
        recorder.record(captured(CaptureEvent::Kind::Received, first));
        // Starts the second recording without a stop(): the first one ends, but its 4 MiB may
        // still be on their way to the disk. Each file must get just the bytes recorded while it
        // was the current one.
        QVERIFY(recorder.start(dir.filePath(u"2.bin"_s), CaptureFormat::Raw, kPort, true));
        recorder.record(captured(CaptureEvent::Kind::Received, "second"));
        recorder.stop();
        // Waits for both writers, the replaced recording's as well as the last one's.
        QVERIFY(recorder.waitForWriters(10000));
        QCOMPARE(fileContents(dir.filePath(u"1.bin"_s)), first);
        QCOMPARE(fileContents(dir.filePath(u"2.bin"_s)), QByteArray("second"));
        QCOMPARE(fileSize(dir.filePath(u"2.bin"_s)), 6);
    }
};

// Provides an application object without a GUI, which the signals and the waiting macros need for
// their event loop.
QTEST_GUILESS_MAIN(tst_CaptureRecorder)
#include "tst_capturerecorder.moc"
