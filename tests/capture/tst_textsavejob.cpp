// Saving a text whole or not at all, off the UI thread: exact UTF-8,
// cancelling, and the ways a save fails, against a real file system.

#include "capture/TextSaveJob.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// What finished() delivered. The result starts as Failed, so an Outcome nobody filled in cannot
// pass for a save.
struct Outcome {
    TextSaveJob::Result result = TextSaveJob::Result::Failed;
    CaptureProblem problem = CaptureProblem::None;
    QString detail;
    // Counts every finished() seen, so that tests can require exactly one.
    int finishedCount = 0;
};

// Runs a job to its end in the event loop.
Outcome save(TextSaveJob &job) {
    Outcome outcome;
    // The slot fills this function's local by reference and stays connected as long as the job
    // lives, so hand each job to save() only once.
    QObject::connect(
        &job, &TextSaveJob::finished, &job,
        [&](TextSaveJob::Result result, CaptureProblem problem, const QString &detail) {
            outcome.result = result;
            outcome.problem = problem;
            outcome.detail = detail;
            ++outcome.finishedCount;
        });
    job.start();
    // Runs the event loop for up to 60 seconds. A job that never ends aborts the whole program, so
    // no test goes on with a half-filled Outcome.
    if (!QTest::qWaitFor([&] { return outcome.finishedCount > 0; }, 60000))
        qFatal("the save never ended");
    // One more pass lets a second finished() that is already queued be counted.
    QCoreApplication::processEvents();
    return outcome;
}

Outcome saveText(const QString &path, const QString &text) {
    // The reader holds its own copy of the text and cuts out the piece it is asked for, by
    // position and length in UTF-16 units.
    TextSaveJob job(path, text.size(),
                    [text](qsizetype pos, qsizetype n) { return text.mid(pos, n); });
    return save(job);
}

QByteArray contents(const QString &path) {
    QFile file(path);
    // The marker tells a file that is missing from one that is empty; the empty row and the
    // cancelling test depend on it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// The file is flushed and closed when it goes out of scope, so the caller can use it at once. A
// failed check here marks the test as failed but returns only from this helper.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList entries(const QTemporaryDir &dir) {
    // Hidden entries are listed too, so a leftover temporary file shows even if its name starts
    // with a dot.
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}
} // namespace

class tst_TextSaveJob : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void savesUtf8Exactly_data() {
        QTest::addColumn<QString>("text");
        // A text of no characters must still create a file.
        QTest::newRow("empty") << QString();
        QTest::newRow("hex pairs") << u" 41 42 0D 0A"_s;
        QTest::newRow("中文 and CRLF") << u"收到：你好\r\n第二行\n"_s;
        // A surrogate pair split between the first two pieces.
        QTest::newRow("😀 across pieces")
            << QString(TextSaveJob::kPieceChars - 1, u'x') + u"😀 end"_s;
        // Two full pieces and a rest of 17 characters. Each é takes two bytes in UTF-8, so mixing
        // up characters and bytes would show.
        QTest::newRow("three pieces") << QString(TextSaveJob::kPieceChars * 2 + 17, u'é');
    }
    void savesUtf8Exactly() {
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"area.txt"_s);
        const Outcome outcome = saveText(path, text);
        QCOMPARE(outcome.result, TextSaveJob::Result::Saved);
        QCOMPARE(outcome.finishedCount, 1);
        QCOMPARE(outcome.problem, CaptureProblem::None);
        // The text encoded in one go is the reference. Encoding the two halves of a split
        // surrogate pair separately would give other bytes.
        QCOMPARE(contents(path), text.toUtf8());
        QCOMPARE(entries(dir), QStringList{u"area.txt"_s});
    }

    void replacesAnEarlierFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"area.txt"_s);
        // 23 bytes against the 3 of the new text: writing over the file without cutting it short
        // would leave a tail.
        writeFile(path, "an earlier, longer file");
        QCOMPARE(saveText(path, u"new"_s).result, TextSaveJob::Result::Saved);
        QCOMPARE(contents(path), "new"_ba);
    }

    void cancellingALargeSaveLeavesNoTrace_data() {
        QTest::addColumn<bool>("earlier");
        QTest::newRow("no earlier file") << false;
        QTest::newRow("an earlier file") << true;
    }
    void cancellingALargeSaveLeavesNoTrace() {
        QFETCH(bool, earlier);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"area.txt"_s);
        if (earlier)
            writeFile(path, "kept as it was");
        // 200 M characters; the user cancels while the fourth piece is read.
        const qsizetype size = 200 * 1000 * 1000;
        int reads = 0;
        // The reader is an argument of the job's constructor yet has to cancel that job, so it
        // goes through this pointer, which must be set before save() starts the job.
        TextSaveJob *self = nullptr;
        TextSaveJob job(path, size, [&](qsizetype, qsizetype n) {
            if (++reads == 4)
                self->cancel();
            // Text is made piece by piece, so the 200 M characters never exist in memory as a
            // whole.
            return QString(n, u'A');
        });
        self = &job;
        const Outcome outcome = save(job);
        QCOMPARE(outcome.result, TextSaveJob::Result::Cancelled);
        QCOMPARE(outcome.finishedCount, 1);
        // Shows that the cancel cut the work short and did not just change the result at the end.
        QVERIFY(job.done() < size);
        QCOMPARE(contents(path), earlier ? "kept as it was"_ba : "(none)"_ba);
        QCOMPARE(entries(dir), earlier ? QStringList{u"area.txt"_s} : QStringList{});
    }

    void reportsProgress() {
        QTemporaryDir dir;
        const qsizetype size = TextSaveJob::kPieceChars * 8;
        TextSaveJob job(dir.filePath(u"p.txt"_s), size, [](qsizetype, qsizetype n) {
            // Eight pieces at half a progress interval each take about four intervals, which
            // leaves time for several reports.
            QThread::msleep(TextSaveJob::kProgressMs / 2);
            return QString(n, u'z');
        });
        QSignalSpy progress(&job, &TextSaveJob::progress);
        QCOMPARE(save(job).result, TextSaveJob::Result::Saved);
        QVERIFY(progress.size() >= 2);
        // Starts below zero so that a first report of 0 passes. Equal reports in a row are
        // allowed, falling ones are not.
        qsizetype last = -1;
        for (const QList<QVariant> &p : progress) {
            QVERIFY(p[0].value<qsizetype>() >= last);
            last = p[0].value<qsizetype>();
            QCOMPARE(p[1].value<qsizetype>(), size);
        }
        QCOMPARE(last, size);
    }

    void failures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<CaptureProblem>("problem");
        // DIR and FILE stand for paths that exist only once failures() has made its temporary
        // folder, and are replaced there. The /proc and /dev/null rows go through unchanged.
        QTest::newRow("a folder") << u"DIR"_s << CaptureProblem::IsFolder;
        QTest::newRow("under a regular file")
            << u"FILE/x.txt"_s << CaptureProblem::CannotCreateFile;
        QTest::newRow("a missing folder")
            << u"DIR/missing/x.txt"_s << CaptureProblem::CannotCreateFile;
        QTest::newRow("/proc") << u"/proc/kelvora-area.txt"_s << CaptureProblem::CannotCreateFile;
        // The null device takes any write, so the refusal has to come from the kind of file it is.
        QTest::newRow("a device") << u"/dev/null"_s << CaptureProblem::NotRegularFile;
    }
    void failures() {
        QFETCH(QString, path);
        QFETCH(CaptureProblem, problem);
        QTemporaryDir dir;
        const QString plain = dir.filePath(u"plain"_s);
        writeFile(plain, "plain");
        path.replace(u"FILE"_s, plain).replace(u"DIR"_s, dir.path());
        const Outcome outcome = saveText(path, u"text"_s);
        QCOMPARE(outcome.result, TextSaveJob::Result::Failed);
        QCOMPARE(outcome.finishedCount, 1);
        QCOMPARE(outcome.problem, problem);
        QCOMPARE(contents(plain), "plain"_ba);
        // A refused save must leave neither a partial nor a temporary file beside the bystander.
        QCOMPARE(entries(dir), QStringList{u"plain"_s});
    }

    void aFullDiskKeepsTheEarlierFile() {
        if (::geteuid() != 0)
            QSKIP("needs root: mounts a small tmpfs as the full disk");
        QTemporaryDir dir;
        const QByteArray mountPoint = QFile::encodeName(dir.path());
        QVERIFY2(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=256k") == 0,
                 "could not mount a tmpfs");
        // Declared after dir, so it runs first, also when a check returns early: the tmpfs is gone
        // before QTemporaryDir removes the folder. MNT_DETACH detaches it even while it is in use.
        const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
        const QString path = dir.filePath(u"area.txt"_s);
        // Written after the mount, so the earlier file lies on the small disk itself.
        writeFile(path, "kept");
        // 1 MiB of one-byte characters is four times what the 256k tmpfs holds.
        const Outcome outcome = saveText(path, QString(1024 * 1024, u'x'));
        QCOMPARE(outcome.result, TextSaveJob::Result::Failed);
        QCOMPARE(outcome.problem, CaptureProblem::SaveWriteFailed);
        QVERIFY2(outcome.detail.contains(u"No space left on device"_s), qPrintable(outcome.detail));
        QCOMPARE(contents(path), "kept"_ba);
        QCOMPARE(entries(dir), QStringList{u"area.txt"_s});
    }
};

QTEST_GUILESS_MAIN(tst_TextSaveJob)
#include "tst_textsavejob.moc"
