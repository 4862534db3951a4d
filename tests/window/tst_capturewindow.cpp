// Saving and recording through the real window, with the real serial control
// over pseudo-terminals standing in for COM1 and COM2; the test plays the
// devices on the master sides and answers the dialogs as a user would.

#include "CaptureDialogs.h"
#include "CaptureLogParser.h"
#include "PtyPair.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "capture/CaptureFormat.h"
#include "capture/LineCapture.h"
#include "comm/MSComm.h"
#include "receive/ReceiveArea.h"
#include "window/CaptureActions.h"
#include "window/QtTranslations.h"
#include "window/StatusLamp.h"
#include "window/frmmain.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <QScopeGuard>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kCaption = u"KelvoraV1.0"_s;
const QString kLogFilter = u"日志文本 (*.log)"_s;
const QString kRawFilter = u"原始数据 (*.bin)"_s;

// The window under test with its dialog answerer. The members are set up before the constructor's
// body runs, so the answerer exists before Form_Load can bring up a box. Exposure is kept in a
// flag for the test to check, because a QVERIFY in here would only leave the constructor and let
// the test go on.
struct RealWindow {
    RealWindow() {
        window.Form_Load();
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
    }

    frmmain window{new MSComm};
    CaptureDialogs dialogs;
    ReceiveArea *Text1 = control<ReceiveArea>(window, "Text1");
    QAction *record = window.captureActions().recordAction();
    bool exposed = false;
};

// Repeatable pseudo-random bytes from a 32-bit xorshift, of which the low byte is kept at each
// step. The seed must not be 0, which would stay 0 for ever. From seed 1 the first x is 0x42021,
// so the first byte is 0x21.
QByteArray noise(qsizetype size, quint32 seed) {
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = seed;
    for (char &c : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return b;
}

// Writes on the master side as fast as the pty takes it, the event loop
// turning whenever it is full.
bool flood(PtyPair &pty, const QByteArray &bytes, std::chrono::milliseconds deadline = 300s) {
    qsizetype done = 0;
    const QDeadlineTimer end(deadline);
    while (done < bytes.size() && !end.hasExpired()) {
        // Offers at most 65536 bytes at a time; the pty may take fewer, and done moves on by what
        // it took. A full pty shows as EAGAIN and is simply tried again, while other errors end
        // the flood.
        const ssize_t n = ::write(pty.masterFd(), bytes.constData() + done,
                                  size_t(std::min<qsizetype>(bytes.size() - done, 65536)));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // The window lives in this same thread, so it can handle what has come only when the loop
        // turns here.
        QCoreApplication::processEvents();
    }
    // True means that the pty took every byte, not that the window has read them; a caller still
    // waits on the received counter.
    return done == bytes.size();
}

QByteArray contents(const QString &path) {
    QFile file(path);
    // The marker keeps a file that is missing or cannot be opened apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// Starts recording through the entry and its dialog.
bool recordThroughTheDialog(RealWindow &w, const QString &path, const QString &filter) {
    // The answer has to be waiting before trigger(), because the dialog comes up and is answered
    // inside that call.
    w.dialogs.answerFileDialog(u"recordDialog"_s, path, filter);
    w.record->trigger();
    return w.window.capture().isRecording();
}

void stopThroughTheEntry(RealWindow &w) {
    // The same entry stops a running recording, without a dialog. Waiting for the writers matters
    // because the tests read the file right afterwards, and it must be complete by then.
    w.record->trigger();
    QVERIFY(!w.window.capture().isRecording());
    QVERIFY(w.window.capture().recorder().waitForWriters(20000));
}
} // namespace

class tst_CaptureWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt's own settings (the file dialog's) stay out of the user's.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs before each test function and each data row, so every one starts with fresh
    // pseudo-terminals behind COM1 and COM2 and nothing left over from the one before.
    void init() {
        m_env = std::make_unique<TestEnvironment>();
        m_com1 = std::make_unique<PtyPair>();
        m_com2 = std::make_unique<PtyPair>();
        m_env->pointCom(1, m_com1->slavePath());
        m_env->pointCom(2, m_com2->slavePath());
    }
    // Runs after a failed test too. The test's window is a local of the test function, so it is
    // already gone when the ptys are closed.
    void cleanup() {
        m_env.reset();
        m_com1.reset();
        m_com2.reset();
    }

    void rawFloodEqualsWhatWasWritten() {
        RealWindow w;
        QVERIFY(w.exposed);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"flood.bin"_s);
        QVERIFY(recordThroughTheDialog(w, path, kRawFilter));
        QCOMPARE(w.window.windowTitle(), u"KelvoraV1.0 - 记录中: flood.bin"_s);
        QVERIFY(w.record->isChecked());

        const QByteArray data = noise(20 * 1000 * 1000, 0x9E3779B9u);
        QVERIFY(flood(*m_com1, data));
        // The last bytes may still be in the pty when flood returns. Stopping before the counter
        // reaches the full size would leave them out of the recording.
        QTRY_COMPARE_WITH_TIMEOUT(w.window.capture().counters().receivedBytes(), data.size(),
                                  120000);
        stopThroughTheEntry(w);
        QCOMPARE(w.window.windowTitle(), kCaption);
        QVERIFY(!w.record->isChecked());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCryptographicHash recorded(QCryptographicHash::Sha256);
        QVERIFY(recorded.addData(&file));
        // The sizes are compared before the hashes, so missing or extra bytes are told as a number
        // and a differing hash then means changed content.
        QCOMPARE(file.size(), data.size());
        QCOMPARE(recorded.result().toHex(),
                 QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
        QVERIFY(w.dialogs.messages().isEmpty());
    }

    void logOfAConversation() {
        RealWindow w;
        QVERIFY(w.exposed);
        QTemporaryDir dir;
        // No suffix typed: the log filter gives it.
        QVERIFY(recordThroughTheDialog(w, dir.filePath(u"conversation"_s), kLogFilter));
        const QString path = dir.filePath(u"conversation.log"_s);
        QCOMPARE(w.window.capture().recorder().path(), path);
        QCOMPARE(w.window.windowTitle(), u"KelvoraV1.0 - 记录中: conversation.log"_s);
        const LineCounters &counters = w.window.capture().counters();

        // One write of 10 bytes.
        QVERIFY(m_com1->write("0123456789"_ba));
        QTRY_COMPARE(counters.receivedBytes(), 10);
        // Two writes 50 ms apart, counted from when the first was read.
        QElapsedTimer pause;
        // The pause makes "first" a frame of its own in the log instead of running into its
        // neighbours. QTRY_VERIFY keeps the event loop turning meanwhile, which a plain sleep
        // would not.
        pause.start();
        QTRY_VERIFY(pause.elapsed() >= 50);
        QVERIFY(m_com1->write("first"_ba));
        QTRY_COMPARE(counters.receivedBytes(), 15);
        pause.start();
        QTRY_VERIFY(pause.elapsed() >= 50);
        QVERIFY(m_com1->write("again"_ba));
        QTRY_COMPARE(counters.receivedBytes(), 20);

        // A send through the window, and its answer.
        control<QLineEdit>(w.window, "Text2")->setText(u"41 54 0D"_s);
        click(control<QPushButton>(w.window, "Command2"));
        QByteArray sent;
        // The expression is evaluated anew at each try, so sent gathers the answer even when it
        // comes in pieces, such as "A" and then "T\r".
        QTRY_COMPARE((sent += m_com1->read(3, 0ms)), "AT\r"_ba);
        QVERIFY(m_com1->write("OK\r\n"_ba));
        QTRY_COMPARE(counters.receivedBytes(), 24);

        // To COM2, and something from there.
        QVERIFY(pickEntry(control<QComboBox>(w.window, "Combo1"), 1));
        QTRY_VERIFY(w.window.state().intOpenPort == 2);
        QVERIFY(m_com2->write("from two"_ba));
        // The counter stood at 24 on COM1 (10 + 5 + 5 + 4). Expecting 8, the length of "from two",
        // also checks that opening COM2 starts the counts from zero.
        QTRY_COMPARE(counters.receivedBytes(), 8);
        stopThroughTheEntry(w);

        const CaptureLog log = parseCaptureLog(contents(path));
        QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
        QCOMPARE(log.frames(u"RX"_s),
                 (QList<QByteArray>{"0123456789", "first", "again", "OK\r\n", "from two"}));
        QCOMPARE(log.frames(u"TX"_s), QList<QByteArray>{"AT\r"});
        // Starts at 1 because each line is compared with the one before it. Neither the time since
        // the start nor the local time may go back, also across the change of port.
        for (qsizetype i = 1; i < log.lines.size(); ++i) {
            QVERIFY2(log.lines[i].sinceStartMs >= log.lines[i - 1].sinceStartMs,
                     qPrintable(u"line %1"_s.arg(i + 1)));
            QVERIFY(log.lines[i].local >= log.lines[i - 1].local);
        }
        QStringList events;
        for (const CaptureLogLine &line : log.events())
            events.append(line.event);
        QCOMPARE(events.first(), u"START"_s);
        QVERIFY2(log.events().first().eventText.contains(m_com1->slavePath()),
                 qPrintable(log.events().first().eventText));
        QCOMPARE(events.last(), u"STOP"_s);
        // indexOf gives -1 when there is no SWITCH, and 0 would leave no event before it to look
        // at, so both are refused before events[switched - 1] is read.
        const qsizetype switched = events.indexOf(u"SWITCH"_s);
        QVERIFY2(switched > 0, qPrintable(events.join(u' ')));
        QCOMPARE(events[switched - 1], u"CLOSE"_s);
        QVERIFY(log.events()[switched].eventText.startsWith(u"COM2 "_s + m_com2->slavePath()));
        QVERIFY(w.dialogs.messages().isEmpty());
    }

    void aFailingDiskStopsWithAMessage_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("raw") << int(CaptureFormat::Raw);
        QTest::newRow("log") << int(CaptureFormat::Log);
    }
    void aFailingDiskStopsWithAMessage() {
        QFETCH(int, format);
        if (::geteuid() != 0)
            QSKIP("needs root: mounts a small tmpfs as the full disk");
        QTemporaryDir dir;
        const QByteArray mountPoint = QFile::encodeName(dir.path());
        QVERIFY2(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") == 0,
                 "could not mount a tmpfs");
        // Declared after dir and before the window, so on any way out the window goes first, then
        // the mount, and only then the folder, which could not be removed while still mounted on.
        // MNT_DETACH unmounts even if a file there is still open.
        const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
        {
            // Unbuffered, so each write meets the file system at once and the first one that does
            // not fit comes back short and ends the loop. With QFile's buffer the failure would
            // show up late.
            QFile filler(dir.filePath(u"filler"_s));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            while (filler.write(QByteArray(4096, 'f')) == 4096) {
            }
        }
        const QString path = dir.filePath(u"full"_s);
        RealWindow w;
        // Starting succeeds even on the full disk, so the entry is checked and the title changed
        // at first. The failure comes from the writing and is therefore awaited below.
        QVERIFY(w.exposed);
        // As --record starts it: the dialog would add a suffix.
        QVERIFY(w.window.capture().startRecording(path, CaptureFormat(format)));
        QVERIFY(w.record->isChecked());
        QCOMPARE(w.window.windowTitle(), u"KelvoraV1.0 - 记录中: full"_s);
        QVERIFY(m_com1->write("\x01\x02"_ba));
        QTRY_COMPARE_WITH_TIMEOUT(
            w.dialogs.messages(),
            QStringList{u"记录已停止：磁盘已满。已写入 0 字节到 %1。"_s.arg(path)}, 10000);
        QVERIFY(!w.window.capture().isRecording());
        QVERIFY(!w.record->isChecked());
        QCOMPARE(w.window.windowTitle(), kCaption);
        // The program goes on: what came is shown, and more still comes.
        QTRY_COMPARE(w.Text1->text(), u"01 02"_s);
        QVERIFY(m_com1->write("\x03"_ba));
        QTRY_COMPARE(w.Text1->text(), u"01 02 03"_s);
        QCOMPARE(displayState(w.window), u"open"_s);
        // Checked again after more data has come: the failure is told once, not with each later
        // byte.
        QCOMPARE(w.dialogs.messages().size(), 1);
    }

    // Chosen in a dialog, a FIFO, a device or a link to one is refused at
    // once, as typed, and nothing is made beside it; a FIFO's open would
    // otherwise wait for a reader with the window frozen.
    void noRegularFileIsRefused_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // PATH holds the place of the real path, which is known only once the test has made its
        // folder. The message for saving has no such place, so the replacement leaves it as it is.
        const QString record = u"无法记录到 PATH：这不是一个普通文件（not a regular file）"_s;
        const QString save = u"保存失败：这不是一个普通文件"_s;
        QTest::newRow("record to pipe.log") << u"recordDialog"_s << u"pipe.log"_s << record;
        QTest::newRow("record to fifo") << u"recordDialog"_s << u"fifo"_s << record;
        QTest::newRow("record to a link to a pty") << u"recordDialog"_s << u"pty"_s << record;
        QTest::newRow("save to fifo") << u"saveReceiveAreaDialog"_s << u"fifo"_s << save;
        QTest::newRow("save to pipe.txt") << u"saveReceiveAreaDialog"_s << u"pipe.txt"_s << save;
        QTest::newRow("save to a link to a pty") << u"saveReceiveAreaDialog"_s << u"pty"_s << save;
    }
    void noRegularFileIsRefused() {
        QFETCH(QString, dialog);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // All three FIFOs are made for every row, whichever the row names, so the folder's listing
        // is the same in each.
        for (const QString &fifo : {u"fifo"_s, u"pipe.log"_s, u"pipe.txt"_s})
            QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(fifo)).constData(), 0600) == 0);
        QVERIFY(QFile::link(m_com2->slavePath(), dir.filePath(u"pty"_s)));
        // QDir::System is needed here: without it FIFOs and links to devices are left out of the
        // listing, and the comparison at the end would miss them.
        const QStringList before =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        // Should the open wait for a reader after all, one comes after a
        // while, so the test fails instead of hanging.
        std::atomic<bool> done{false};
        // Opening a FIFO for reading with O_NONBLOCK returns at once and releases a writer waiting
        // in its own open. The thread looks at done every 10 ms, so a test that goes well is not
        // held up for the 15 seconds.
        std::thread reader([&] {
            const QDeadlineTimer late(15s);
            while (!done && !late.hasExpired())
                std::this_thread::sleep_for(10ms);
            if (!done)
                ::close(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK));
        });
        // A failing QVERIFY returns early, and destroying a std::thread that is still joinable
        // ends the whole program. The guard joins it on every way out.
        const auto join = qScopeGuard([&] {
            done = true;
            reader.join();
        });

        RealWindow w;
        QVERIFY(w.exposed);
        // One byte puts " 41" into the area, so the rows that save have something to save.
        QVERIFY(m_com1->write("\x41"_ba));
        QTRY_COMPARE(w.Text1->text(), u" 41"_s);
        w.dialogs.answerFileDialog(dialog, path);
        if (dialog == u"recordDialog"_s)
            w.record->trigger();
        else
            w.window.captureActions().saveReceiveArea();
        QCOMPARE(w.dialogs.fileDialogsAnswered(), 1);
        // Awaited rather than compared at once, since the box may come up after the call has
        // returned. Comparing the whole list also shows that no second box came.
        QTRY_COMPARE(w.dialogs.messages(), QStringList{QString(message).replace(u"PATH"_s, path)});
        QTRY_VERIFY(!w.window.captureActions().isSaving());
        QVERIFY(!w.window.capture().isRecording());
        QCOMPARE(w.window.windowTitle(), kCaption);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 before);
    }

    void aFolderThatTakesNoFile() {
        // Root writes into any folder whatever its mode; a read-only file
        // system stops root too.
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        // The two ways of refusing the file end in different system errors, hence the two texts in
        // why: a read-only file system for root, a missing permission for other users.
        const bool root = ::geteuid() == 0;
        if (root)
            QVERIFY2(::mount("tmpfs", folder.constData(), "tmpfs", MS_RDONLY, "size=64k") == 0,
                     "could not mount a read-only tmpfs");
        else
            QVERIFY(::chmod(folder.constData(), 0555) == 0);
        // Undone before dir is destroyed, because the guard is declared after it; a folder still
        // mounted on could not be removed.
        const auto restore = qScopeGuard([&] {
            if (root)
                ::umount2(folder.constData(), MNT_DETACH);
            else
                ::chmod(folder.constData(), 0755);
        });
        const QString path = dir.filePath(u"x.log"_s);
        const QString why = root ? u"文件系统只读（Read-only file system）"_s
                                 : u"没有写入权限（Permission denied）"_s;

        RealWindow w;
        QVERIFY(w.exposed);
        w.dialogs.answerFileDialog(u"recordDialog"_s, path, kLogFilter);
        w.record->trigger();
        QCOMPARE(w.dialogs.fileDialogsAnswered(), 1);
        QTRY_COMPARE(w.dialogs.messages(), QStringList{u"无法记录到 %1：%2"_s.arg(path, why)});
        QVERIFY(!w.window.capture().isRecording());
        QVERIFY(!w.record->isChecked());
        QCOMPARE(w.window.windowTitle(), kCaption);
        // Receiving has to go on after the refused recording, with the port still open.
        QVERIFY(m_com1->write("\x04"_ba));
        QTRY_COMPARE(w.Text1->text(), u" 04"_s);
    }

    void cancellingTheRecordDialogRecordsNothing() {
        RealWindow w;
        QVERIFY(w.exposed);
        w.dialogs.cancelFileDialog(u"recordDialog"_s);
        w.record->trigger();
        // A cancelled dialog counts as answered too, so this shows that the dialog really came up
        // and the checks below are not passing for want of one.
        QCOMPARE(w.dialogs.fileDialogsAnswered(), 1);
        QVERIFY(!w.window.capture().isRecording());
        QVERIFY(!w.record->isChecked());
        QCOMPARE(w.window.windowTitle(), kCaption);
    }

    void savesTheAreaAsShown() {
        RealWindow w;
        QVERIFY(w.exposed);
        QVERIFY(m_com1->write("\x41\x42"_ba));
        QTRY_COMPARE(w.Text1->text(), u"41 42"_s);
        // The user's own edit is saved too.
        w.Text1->setFocus();
        // The cursor goes to the end first, so that the typed space and the committed text follow
        // the received bytes.
        w.Text1->setCursorPosition(w.Text1->size());
        QTest::keyClicks(w.Text1, u" "_s);
        QInputMethodEvent typed; // Chinese comes through the input method
        typed.setCommitString(u"注释"_s);
        QCoreApplication::sendEvent(w.Text1, &typed);
        QCOMPARE(w.Text1->text(), u"41 42 注释"_s);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"area.txt"_s);
        w.dialogs.answerFileDialog(u"saveReceiveAreaDialog"_s, path);
        // The dialog is answered within the key click, but the saving itself goes on afterwards,
        // so the file is read only once isSaving() has turned false.
        QTest::keyClick(w.Text1, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(w.dialogs.fileDialogsAnswered(), 1);
        QTRY_VERIFY(!w.window.captureActions().isSaving());
        QCOMPARE(contents(path), u"41 42 注释"_s.toUtf8());
        QVERIFY(w.dialogs.messages().isEmpty());
    }

    void cancellingALargeSaveLeavesTheEarlierFile() {
        RealWindow w;
        QVERIFY(w.exposed);
        // 300 million characters keep the saving busy long enough to be cancelled; a short text
        // could be written before the button is clicked.
        w.Text1->appendLatin1(QByteArray(300 * 1000 * 1000, 'A'));
        const qsizetype shown = w.Text1->size();
        QTemporaryDir dir;
        const QString path = dir.filePath(u"area.txt"_s);
        {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("the earlier file");
        }
        w.dialogs.answerFileDialog(u"saveReceiveAreaDialog"_s, path);
        w.Text1->setFocus();
        QTest::keyClick(w.Text1, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(w.dialogs.fileDialogsAnswered(), 1);
        QVERIFY(w.window.captureActions().isSaving());
        auto *progress = w.window.findChild<QProgressDialog *>(u"saveProgress"_s);
        QVERIFY(progress);
        // The dialog's own button, as soon as it is there: the time it shows
        // up after depends on the machine.
        QPushButton *cancel = progress->findChild<QPushButton *>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), u"取消"_s);
        cancel->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.window.captureActions().isSaving(), 60000);
        // The earlier file has to be whole, so the new text must not have been written over it
        // while the saving was still running.
        QCOMPARE(contents(path), "the earlier file"_ba);
        // QDir::Hidden makes a temporary file left behind show up even if its name begins with a
        // dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{u"area.txt"_s});
        QCOMPARE(w.Text1->size(), shown);
        QVERIFY(w.dialogs.messages().isEmpty());
    }

    void aSaveThatFailsSaysWhy() {
        RealWindow w;
        QVERIFY(w.exposed);
        QVERIFY(m_com1->write("\x7F"_ba));
        QTRY_COMPARE(w.Text1->text(), u" 7F"_s);
        QTemporaryDir dir;
        w.dialogs.answerFileDialog(u"saveReceiveAreaDialog"_s, dir.filePath(u"plain/area.txt"_s));
        // "plain" is an ordinary file, so nothing can be created below it. This fails for root as
        // well, which a folder without write permission would not.
        QFile plain(dir.filePath(u"plain"_s));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        w.window.captureActions().saveReceiveAreaTo(dir.filePath(u"plain/area.txt"_s));
        // The progress dialog, and the timer that would show it, are gone
        // before the box comes up: it would come up over the box.
        int progressAtTheBox = -1;
        // The count starts at -1, so a hook that never ran fails the comparison with 0 below
        // instead of passing for "no progress dialog left".
        w.dialogs.onMessage(
            [&] { progressAtTheBox = int(w.window.findChildren<QProgressDialog *>().size()); });
        QTRY_VERIFY(!w.window.captureActions().isSaving());
        QTRY_COMPARE(w.dialogs.messages().size(), 1);
        QVERIFY2(w.dialogs.messages()[0].startsWith(u"保存失败：无法创建文件"_s),
                 qPrintable(w.dialogs.messages()[0]));
        QCOMPARE(progressAtTheBox, 0);
        QCOMPARE(w.Text1->text(), u" 7F"_s);
    }

    void lampToolTipCounts() {
        RealWindow w;
        QVERIFY(w.exposed);
        auto *lamp = control<StatusLamp>(w.window, "Shape1");
        QHelpEvent help(QEvent::ToolTip, lamp->rect().center(),
                        lamp->mapToGlobal(lamp->rect().center()));
        QCoreApplication::sendEvent(lamp, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        // The text stops before the last digit of the seconds, so any time open from 0:00:00 to
        // 0:00:09 matches and a slow start does not fail the test.
        const QString head =
            u"端口：COM1（%1）\n参数：9600,N,8,1\n已打开：0:00:0"_s.arg(m_com1->slavePath());
        QVERIFY2(QToolTip::text().startsWith(head), qPrintable(QToolTip::text()));
        QVERIFY2(QToolTip::text().contains(u"已接收：0 字节\n已发送：0 字节"_s),
                 qPrintable(QToolTip::text()));
        // Updated while shown.
        QVERIFY(m_com1->write(QByteArray(1234, 'x')));
        control<QLineEdit>(w.window, "Text2")->setText(u"01 02 03"_s);
        // Clicked without a mouse press, which would hide the tooltip.
        control<QPushButton>(w.window, "Command2")->click();
        // Tried repeatedly because the tooltip is refreshed while it is shown; both counts and the
        // rate have to stand in one and the same text.
        QTRY_VERIFY2(
            QToolTip::text().contains(u"已接收：1,234 字节\n已发送：3 字节\n接收速率：1,234 "
                                      u"字节/秒"_s),
            qPrintable(QToolTip::text()));
        QToolTip::hideText();

        // The event is sent again after closing, so that the lamp makes its tooltip anew for the
        // closed port.
        click(control<QPushButton>(w.window, "Command1")); // close the port
        QCoreApplication::sendEvent(lamp, &help);
        QTRY_COMPARE(QToolTip::text(), u"端口未打开"_s);
    }

    void contextMenuIsChinese() {
        // Installed before the window and the menu are made, because Qt looks up the texts of its
        // standard entries when it creates them.
        QVERIFY2(installQtChineseTranslations(qApp), "Qt's translations (qt6-translations-l10n)");
        RealWindow w;
        QVERIFY(w.exposed);
        std::unique_ptr<QMenu> menu(w.Text1->createContextMenu());
        QStringList entries;
        // A separator has no text, so it is given a mark of its own. The last such mark then
        // divides Qt's entries from the program's.
        for (const QAction *action : menu->actions())
            entries.append(action->isSeparator() ? u"--"_s : action->text());
        // The standard entries first, in Qt's own Chinese, then ours.
        const qsizetype ours = entries.lastIndexOf(u"--"_s);
        QVERIFY2(ours > 0, qPrintable(entries.join(u" | "_s)));
        QCOMPARE(
            entries.mid(ours + 1),
            (QStringList{u"跟随新数据(&N)"_s, u"保存接收区(&V)…"_s, u"记录到文件(&G)…"_s,
                         u"文本编码(&E)"_s, u"显示时间戳(&S)"_s, u"显示发送(&X)"_s, u"查找(&F)…"_s,
                         u"十六进制样式(&L)"_s, u"复制十六进制(&B)"_s, u"复制字符(&Y)"_s,
                         u"高亮规则(&H)…"_s, u"波形图(&W)…"_s, u"接收文件(&R)"_s, u"选项(&O)…"_s}));
        // Two letters in a row count as English, so a Chinese entry with a single access key such
        // as (&T) passes.
        static const QRegularExpression english(u"[A-Za-z]{2,}"_s);
        for (const QString &entry : entries.first(ours)) {
            // The shortcut follows a tab in the entry's text and is cut off first; "Ctrl+Z" would
            // otherwise be taken for an English word.
            const QString words = entry.section(u'\t', 0, 0);
            QVERIFY2(entry == u"--"_s || !words.contains(english), qPrintable(entry));
        }
        QVERIFY2(entries.first().startsWith(u"剪切"_s), qPrintable(entries.first()));
        QCOMPARE(w.window.captureActions().saveAction()->shortcut(),
                 QKeySequence(QKeySequence::Save));
        QVERIFY(w.window.captureActions().recordAction()->isCheckable());
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PtyPair> m_com1;
    std::unique_ptr<PtyPair> m_com2;
};

QTEST_MAIN(tst_CaptureWindow)
#include "tst_capturewindow.moc"
