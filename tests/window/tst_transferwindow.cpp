// File transfers through the real window and the real serial control, with
// Debian's lrzsz on the other side of a pseudo-terminal standing in for
// COM1: each protocol sends and receives byte-exact through its menu entry
// and dialog; the device's sz starts a receive by itself (and does not once
// 自动识别 ZMODEM is off); 取消 in the progress window ends both sides; a
// folder that cannot be written and a port closed meanwhile end the transfer
// with a message; the protocol's bytes never show in the receive area, which
// says once how the transfer ended.

#include "CaptureDialogs.h"
#include "FileDigest.h"
#include "PseudoRandomBytes.h"
#include "PtyPair.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "capture/CaptureFormat.h"
#include "capture/LineCapture.h"
#include "comm/ConfigFile.h"
#include "comm/ConfigKeys.h"
#include "comm/MSComm.h"
#include "transfer/TransferSession.h"
#include "window/TransferActions.h"
#include "window/frmmain.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
QString lrzsz(const QString &name) {
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        qFatal("%s is missing: install Debian's lrzsz (scripts/install-test-deps)",
               qPrintable(name));
    return path;
}

// The entry of `menu` whose text is `text`.
QAction *entry(const QMenu *menu, const QString &text) {
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions)
        if (action->text() == text)
            return action;
    qFatal("no entry %s", qPrintable(text));
}

// The window on COM1, the pty's slave; an lrzsz program as the device, on
// the pty's master.
struct TransferWindow {
    TransferWindow() {
        environment.pointCom(1, pty.slavePath());
        peer.setStandardErrorFile(logDir.filePath(u"peer.log"_s));
    }

    // The settings are read as the window starts.
    void start() {
        window = std::make_unique<frmmain>(new MSComm);
        window->Form_Load();
        window->show();
        exposed = QTest::qWaitForWindowExposed(window.get());
    }
    // 自动识别 ZMODEM checked, as by a user who wants the device's sz and rz
    // to start transfers.
    void startDetectingZmodem() {
        setConfigValue(ConfigKeys::transferZmodemAuto, true);
        start();
    }

    void startPeer(const QString &program, const QStringList &arguments) {
        const int fd = pty.masterFd();
        peer.setWorkingDirectory(there.path());
        peer.setChildProcessModifier([fd] {
            ::dup2(fd, 0);
            ::dup2(fd, 1);
            // lrzsz reads blocking.
            ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) & ~O_NONBLOCK);
        });
        peer.start(lrzsz(program), arguments);
        if (!peer.waitForStarted(10'000))
            qFatal("%s did not start", qPrintable(program));
    }
    // With the event loop running: the window still writes meanwhile.
    bool peerDone(int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (peer.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(5);
        return peer.state() == QProcess::NotRunning;
    }
    QString peerLog() const {
        return QString::fromLocal8Bit(fileBytes(logDir.filePath(u"peer.log"_s)));
    }

    QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // prefix1.bin, prefix2.bin, ... with `contents`; their names.
    QStringList writeFiles(const QTemporaryDir &dir, const QString &prefix,
                           const QList<QByteArray> &contents) {
        QStringList names;
        for (const QByteArray &bytes : contents) {
            names.append(u"%1%2.bin"_s.arg(prefix).arg(names.size() + 1));
            writeFile(dir, names.last(), bytes);
        }
        return names;
    }

    TransferActions &transfers() { return window->transfers(); }
    QProgressDialog *progress() {
        return window->findChild<QProgressDialog *>(u"transferProgress"_s);
    }
    QString area() { return receiveAreaText(*window); }

    PtyPair pty;
    TestEnvironment environment;
    QTemporaryDir here, there, logDir;
    CaptureDialogs dialogs;
    QProcess peer;
    std::unique_ptr<frmmain> window;
    bool exposed = false;
};

struct Row {
    QString entry;
    QString program;
    QStringList arguments;
};
} // namespace

class tst_TransferWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendsThroughTheMenu_data();
    void sendsThroughTheMenu();
    void receivesThroughTheMenu_data();
    void receivesThroughTheMenu();
    void theDevicesSzStartsAReceive();
    void theDevicesRzAsksWhatToSend();
    void aDeviceRefusedIsToldToStop();
    void autoDetectOffLeavesTheBytesShown();
    void cancelInTheProgressWindowEndsBoth();
    void aFolderThatCannotBeWrittenIsSaid();
    void closingThePortEndsItAndKeepsThePart();
};

void tst_TransferWindow::sendsThroughTheMenu_data() {
    QTest::addColumn<QString>("menuEntry");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("title");
    QTest::newRow("XMODEM to rx") << u"XMODEM(&X)…"_s << u"rx"_s << QStringList{u"f1.bin"_s} << 1
                                  << u"XMODEM 发送"_s;
    QTest::newRow("XMODEM-1K to rx -c")
        << u"XMODEM-1K(&K)…"_s << u"rx"_s << QStringList{u"-c"_s, u"f1.bin"_s} << 1
        << u"XMODEM-1K 发送"_s;
    QTest::newRow("YMODEM batch to rb")
        << u"YMODEM(&Y)…"_s << u"rb"_s << QStringList{} << 2 << u"YMODEM 发送"_s;
    QTest::newRow("ZMODEM batch to rz")
        << u"ZMODEM(&Z)…"_s << u"rz"_s << QStringList{} << 2 << u"ZMODEM 发送"_s;
}

// Each file arrives whole; the area shows nothing of the protocol, only
// that the transfer ran and ended well; no message box.
void tst_TransferWindow::sendsThroughTheMenu() {
    QFETCH(QString, menuEntry);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, files);
    QFETCH(QString, title);
    TransferWindow t;
    t.start();
    QVERIFY(t.exposed);
    const QList<QByteArray> contents =
        QList{pseudoRandomBytes(20'001, 3), pseudoRandomBytes(1025, 4)}.first(files);
    const QStringList names = t.writeFiles(t.here, u"f"_s, contents);
    t.startPeer(program, arguments);

    // One file by its path, a batch typed as the dialog takes it.
    const QString chosen =
        files == 1 ? t.here.filePath(names.first()) : t.here.filePath(u"\"f1.bin\" \"f2.bin\""_s);
    t.dialogs.answerFileDialog(u"transferSendDialog"_s, chosen);
    entry(t.transfers().sendMenu(), menuEntry)->trigger();
    QCOMPARE(t.dialogs.fileDialogsAnswered(), 1);
    QVERIFY(t.transfers().isRunning());
    QVERIFY(t.progress());
    QCOMPARE(t.progress()->windowTitle(), title);
    // What came while the dialog was open (rz's first ZRINIT) is shown as
    // received; nothing after.
    const QString before = t.area();
    QTRY_VERIFY_WITH_TIMEOUT(!t.transfers().holdsLine(), 60'000);
    QVERIFY2(t.peerDone(15'000), qPrintable(t.peerLog()));
    QVERIFY2(t.peer.exitCode() == 0, qPrintable(t.peerLog()));

    for (int i = 0; i < files; ++i) {
        QByteArray got = fileBytes(QDir(t.there.path()).filePath(names[i]));
        // XMODEM knows no size: its last block's padding stays.
        if (program == u"rx"_s) {
            QVERIFY(got.size() >= contents[i].size());
            QVERIFY(got.mid(contents[i].size()).count('\x1a') == got.size() - contents[i].size());
            got.truncate(contents[i].size());
        }
        QCOMPARE(sha256(got), sha256(contents[i]));
    }
    QCOMPARE(t.transfers().lastSummary(), title + u"：完成"_s);
    QVERIFY2(t.area().startsWith(before), qPrintable(t.area()));
    QCOMPARE(t.area().mid(before.size()).trimmed(), t.transfers().lastSummary());
    QCOMPARE(t.dialogs.messages(), QStringList());
    QVERIFY(!t.progress());
}

void tst_TransferWindow::receivesThroughTheMenu_data() {
    QTest::addColumn<QString>("menuEntry");
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("files");
    QTest::newRow("XMODEM from sx") << u"XMODEM(&X)…"_s << u"sx"_s << 1;
    QTest::newRow("YMODEM batch from sb") << u"YMODEM(&Y)…"_s << u"sb"_s << 2;
}

// XMODEM into the file chosen, YMODEM into the folder chosen (the dialog
// opens at [transfer] folder, and remembers the choice there).
void tst_TransferWindow::receivesThroughTheMenu() {
    QFETCH(QString, menuEntry);
    QFETCH(QString, program);
    QFETCH(int, files);
    TransferWindow t;
    QTemporaryDir into;
    setConfigValue(ConfigKeys::transferFolder, t.here.path());
    t.start();
    QVERIFY(t.exposed);
    const QList<QByteArray> contents =
        QList{pseudoRandomBytes(100'000, 5), pseudoRandomBytes(129, 6)}.first(files);
    const QStringList names = t.writeFiles(t.there, u"r"_s, contents);
    t.startPeer(program, names);

    const bool xmodem = program == u"sx"_s;
    const QString target = xmodem ? into.filePath(u"got.bin"_s) : into.path();
    t.dialogs.answerFileDialog(xmodem ? u"transferFileDialog"_s : u"transferFolderDialog"_s,
                               target);
    entry(t.transfers().receiveMenu(), menuEntry)->trigger();
    QCOMPARE(t.dialogs.fileDialogsAnswered(), 1);
    QVERIFY(t.transfers().isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!t.transfers().holdsLine(), 60'000);
    QVERIFY2(t.peerDone(15'000), qPrintable(t.peerLog()));
    QVERIFY2(t.peer.exitCode() == 0, qPrintable(t.peerLog()));
    QCOMPARE(t.dialogs.messages(), QStringList());

    if (xmodem) {
        QByteArray got = fileBytes(target);
        QVERIFY(got.size() % 128 == 0 && got.size() >= contents[0].size());
        got.truncate(contents[0].size());
        QCOMPARE(sha256(got), sha256(contents[0]));
        QCOMPARE(t.area(), u"XMODEM 接收：完成，收到 1 个文件\n"_s);
        return;
    }
    for (int i = 0; i < files; ++i)
        QCOMPARE(sha256(fileBytes(QDir(into.path()).filePath(names[i]))), sha256(contents[i]));
    QCOMPARE(t.area(), u"YMODEM 接收：完成，收到 2 个文件\n"_s);
    QCOMPARE(QFileInfo(configValue(ConfigKeys::transferFolder)).canonicalFilePath(),
             QFileInfo(into.path()).canonicalFilePath());
}

// No menu: the device's sz begins, and its file lands in [transfer] folder
// (askFolder=false: no dialog).
void tst_TransferWindow::theDevicesSzStartsAReceive() {
    TransferWindow t;
    setConfigValue(ConfigKeys::transferFolder, t.here.path());
    setConfigValue(ConfigKeys::transferAskFolder, false);
    t.startDetectingZmodem();
    QVERIFY(t.exposed);
    QVERIFY(t.transfers().zmodemAutoAction()->isChecked());
    const QByteArray bytes = pseudoRandomBytes(300'000, 7);
    t.writeFile(t.there, u"z.bin"_s, bytes);
    // The recording has every byte, the protocol's too.
    const QString recording = t.logDir.filePath(u"line.bin"_s);
    QVERIFY(t.window->capture().startRecording(recording, CaptureFormat::Raw));
    t.startPeer(u"sz"_s, {u"z.bin"_s});

    QTRY_VERIFY_WITH_TIMEOUT(t.transfers().holdsLine(), 15'000);
    QTRY_VERIFY_WITH_TIMEOUT(!t.transfers().holdsLine(), 60'000);
    QVERIFY2(t.peerDone(15'000), qPrintable(t.peerLog()));
    QVERIFY2(t.peer.exitCode() == 0, qPrintable(t.peerLog()));
    QCOMPARE(sha256(fileBytes(QDir(t.here.path()).filePath(u"z.bin"_s))), sha256(bytes));
    QCOMPARE(t.transfers().lastSummary(), u"ZMODEM 接收：完成，收到 1 个文件"_s);
    t.window->capture().stopRecording();
    QTRY_VERIFY(QFileInfo(recording).size() > bytes.size());
    QVERIFY(fileBytes(recording).startsWith("rz\r**\x18"
                                            "B00"_ba));
    // sz's "rz\r" before its header may come in a read of its own; nothing
    // of the header and the data shows (hex display: "2A 2A 18 42" is
    // "**", ZDLE, 'B').
    QVERIFY2(t.area().endsWith(t.transfers().lastSummary() + u'\n'), qPrintable(t.area()));
    QVERIFY2(!t.area().contains(u"2A 2A 18"_s), qPrintable(t.area().left(200)));
    QVERIFY2(t.area().size() < 200, qPrintable(t.area().left(200)));
    QCOMPARE(t.dialogs.messages(), QStringList());
}

// The device's rz waits: the files asked for go to it.
void tst_TransferWindow::theDevicesRzAsksWhatToSend() {
    TransferWindow t;
    t.startDetectingZmodem();
    QVERIFY(t.exposed);
    const QByteArray bytes = pseudoRandomBytes(200'000, 11);
    t.dialogs.answerFileDialog(u"transferSendDialog"_s, t.writeFile(t.here, u"up.bin"_s, bytes));
    t.startPeer(u"rz"_s, {});

    QTRY_COMPARE_WITH_TIMEOUT(t.dialogs.fileDialogsAnswered(), 1, 15'000);
    QTRY_VERIFY_WITH_TIMEOUT(!t.transfers().holdsLine(), 60'000);
    QVERIFY2(t.peerDone(15'000), qPrintable(t.peerLog()));
    QVERIFY2(t.peer.exitCode() == 0, qPrintable(t.peerLog()));
    QCOMPARE(sha256(fileBytes(QDir(t.there.path()).filePath(u"up.bin"_s))), sha256(bytes));
    QCOMPARE(t.transfers().lastSummary(), u"ZMODEM 发送：完成"_s);
    QVERIFY2(!t.area().contains(u"2A 2A 18"_s), qPrintable(t.area().left(200)));
    QCOMPARE(t.dialogs.messages(), QStringList());
}

// The folder dialog cancelled: the device is told to stop, and the area
// says so.
void tst_TransferWindow::aDeviceRefusedIsToldToStop() {
    TransferWindow t;
    t.startDetectingZmodem();
    QVERIFY(t.exposed);
    t.writeFile(t.there, u"z.bin"_s, pseudoRandomBytes(1000, 12));
    t.dialogs.cancelFileDialog(u"transferFolderDialog"_s);
    t.startPeer(u"sz"_s, {u"z.bin"_s});

    QTRY_COMPARE_WITH_TIMEOUT(t.dialogs.fileDialogsAnswered(), 1, 15'000);
    QTRY_VERIFY(!t.transfers().holdsLine());
    QVERIFY2(t.peerDone(15'000), qPrintable(t.peerLog()));
    QVERIFY(t.peer.exitCode() != 0);
    QCOMPARE(t.transfers().lastSummary(), u"ZMODEM 接收：已取消"_s);
    // After the note, sz's own cancel may come: CANs and backspaces.
    const QString after = t.area().section(u"ZMODEM 接收：已取消\n"_s, 1);
    QVERIFY2(QRegularExpression(u"^(\\s*(18|08))*\\s*$"_s).match(after).hasMatch(),
             qPrintable(t.area()));
    QCOMPARE(QDir(t.here.path()).entryList(QDir::Files), QStringList());
    QVERIFY(!t.progress());
}

// Unchecked, as it is by default, sz's header is received data like any
// other; checked, it is remembered.
void tst_TransferWindow::autoDetectOffLeavesTheBytesShown() {
    TransferWindow t;
    t.start();
    QVERIFY(t.exposed);
    QVERIFY(!t.transfers().zmodemAutoAction()->isChecked());
    t.writeFile(t.there, u"z.bin"_s, "never sent"_ba);
    t.startPeer(u"sz"_s, {u"z.bin"_s});

    // "rz\r**\x18B00": sz's ZRQINIT, shown as hex.
    QTRY_VERIFY_WITH_TIMEOUT(t.area().contains(u"72 7A 0D 2A 2A 18 42 30 30"_s), 15'000);
    QVERIFY(!t.transfers().holdsLine());
    QVERIFY(!t.progress());
    t.peer.kill();
    QVERIFY(t.peerDone(5000));
    t.transfers().zmodemAutoAction()->trigger();
    QCOMPARE(configValue(ConfigKeys::transferZmodemAuto), true);
}

// 取消 tells the device (rz stops with an error) and the window says so.
void tst_TransferWindow::cancelInTheProgressWindowEndsBoth() {
    TransferWindow t;
    t.start();
    QVERIFY(t.exposed);
    const QString path = t.writeFile(t.here, u"big.bin"_s, pseudoRandomBytes(16 << 20, 8));
    t.startPeer(u"rz"_s, {});
    QVERIFY(t.transfers().startSend(TransferProtocol::Zmodem, {path}));
    QTRY_VERIFY_WITH_TIMEOUT(
        t.transfers().session() && t.transfers().session()->progress().bytesDone > 65536, 30'000);
    // Meanwhile other sends wait.
    click(control<QPushButton>(*t.window, "Command2"));
    QTRY_COMPARE(t.dialogs.messages(), QStringList{u"正在发送文件，线路忙！"_s});

    QPushButton *cancel = t.progress()->findChild<QPushButton *>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), u"取消"_s);
    cancel->click();
    QTRY_VERIFY_WITH_TIMEOUT(!t.transfers().holdsLine(), 15'000);
    QVERIFY2(t.peerDone(15'000), qPrintable(t.peerLog()));
    QVERIFY2(t.peer.exitCode() != 0, qPrintable(t.peerLog()));
    QCOMPARE(t.transfers().lastSummary(), u"ZMODEM 发送：已取消"_s);
    QTRY_COMPARE(t.dialogs.messages().size(), 2);
    QVERIFY2(t.dialogs.messages().last().startsWith(u"ZMODEM 发送：已取消。\n“big.bin”已发送 "_s),
             qPrintable(t.dialogs.messages().last()));
    QVERIFY(!t.progress());
}

// A folder nobody may write in (checked as nobody: root writes anywhere).
void tst_TransferWindow::aFolderThatCannotBeWrittenIsSaid() {
    TransferWindow t;
    QVERIFY(QFile::setPermissions(t.here.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                     QFile::ReadOther | QFile::ExeOther));
    t.start();
    QVERIFY(t.exposed);
    t.writeFile(t.there, u"y.bin"_s, pseudoRandomBytes(5000, 9));
    t.startPeer(u"sb"_s, {u"y.bin"_s});
    const bool asNobody = ::geteuid() == 0;
    if (asNobody)
        ::setfsuid(65534);
    QVERIFY(t.transfers().startReceive(TransferProtocol::Ymodem, t.here.path()));
    QTRY_VERIFY_WITH_TIMEOUT(!t.transfers().holdsLine(), 30'000);
    if (asNobody)
        ::setfsuid(0);
    QTRY_COMPARE(t.dialogs.messages().size(), 1);
    const QString message = t.dialogs.messages().constFirst();
    QVERIFY2(message.startsWith(u"YMODEM 接收：读写文件失败（"_s), qPrintable(message));
    QVERIFY2(message.endsWith(u"\n接收位置："_s + QDir::toNativeSeparators(t.here.path())),
             qPrintable(message));
    QCOMPARE(QDir(t.here.path()).entryList(QDir::Files), QStringList());
    QVERIFY2(t.peerDone(30'000), qPrintable(t.peerLog()));
    QVERIFY(t.peer.exitCode() != 0);
    QVERIFY(QFile::setPermissions(t.here.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// 关闭端口 mid-way: the message says how much arrived and where the rest is.
void tst_TransferWindow::closingThePortEndsItAndKeepsThePart() {
    TransferWindow t;
    setConfigValue(ConfigKeys::transferFolder, t.here.path());
    setConfigValue(ConfigKeys::transferAskFolder, false);
    t.startDetectingZmodem();
    QVERIFY(t.exposed);
    t.writeFile(t.there, u"long.bin"_s, pseudoRandomBytes(16 << 20, 10));
    // A window of 16 KiB: sz runs no further ahead than that, so the close
    // comes in the middle even where the window reads slowly (a sanitizer).
    t.startPeer(u"sz"_s, {u"-w"_s, u"16384"_s, u"long.bin"_s});
    QTRY_VERIFY_WITH_TIMEOUT(
        t.transfers().session() && t.transfers().session()->progress().bytesDone > 65536, 30'000);
    click(control<QPushButton>(*t.window, "Command1"));
    QTRY_VERIFY_WITH_TIMEOUT(!t.transfers().holdsLine(), 15'000);
    QCOMPARE(t.transfers().lastSummary(), u"ZMODEM 接收：串口已关闭，传输中止"_s);
    QTRY_COMPARE(t.dialogs.messages().size(), 1);
    const QString part = QDir(t.here.path()).filePath(u"long.bin.part"_s);
    const qint64 kept = QFileInfo(part).size();
    QVERIFY(kept > 0);
    QCOMPARE(t.dialogs.messages().constFirst(),
             u"ZMODEM 接收：串口已关闭，传输中止。\n“long.bin”已收到 %1 字节。\n"
             u"未完成的文件保留为：\n%2"_s.arg(kept)
                 .arg(QDir::toNativeSeparators(part)));
    t.peer.kill();
    QVERIFY(t.peerDone(5000));
}

QTEST_MAIN(tst_TransferWindow)
#include "tst_transferwindow.moc"
