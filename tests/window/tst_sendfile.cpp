// Sending a file through the real window and the real serial control to a
// pseudo-terminal standing in for COM1: the bytes arrive exactly, also in the
// capture log; a cancel, a closed or a lost port stop the send and say how
// much went; a file cut short or grown meanwhile is said; a file that cannot
// be sent says why; line by line waits after each line; the line is busy for
// other sends meanwhile.

#include "CaptureLogParser.h"
#include "MessageBoxCatcher.h"
#include "PseudoRandomBytes.h"
#include "PtyPair.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "capture/LineCapture.h"
#include "comm/MSComm.h"
#include "transmit/AutoSendTimer.h"
#include "transmit/FileSender.h"
#include "window/SendActions.h"
#include "window/frmmain.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
constexpr qsizetype kMiB = 1024 * 1024;

QByteArray sha256(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The count in "…已发送 N 字节，共 M 字节。", -1 when the text has none.
qint64 sentIn(const QString &message) {
    const QRegularExpressionMatch match =
        QRegularExpression(u"已发送 (\\d+) 字节，共 (\\d+) 字节。$"_s).match(message);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// What arrives until none has come for `quiet`, while the program runs.
QByteArray readUntilQuietWhileRunning(PtyPair &pty, std::chrono::milliseconds quiet,
                                      std::chrono::milliseconds deadline) {
    QByteArray got;
    QElapsedTimer still;
    still.start();
    qsizetype last = 0;
    pty.readWhileRunning(
        got,
        [&](const QByteArray &now) {
            if (now.size() != last) {
                last = now.size();
                still.start();
            }
            return still.elapsed() >= quiet.count();
        },
        deadline);
    return got;
}

struct SendFileWindow {
    explicit SendFileWindow(PtyPair &pty)
        : pty(pty) {
        environment.pointCom(1, pty.slavePath());
        window = std::make_unique<frmmain>(new MSComm);
        window->Form_Load();
        window->show();
        exposed = QTest::qWaitForWindowExposed(window.get());
    }

    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }
    FileSender &sender() { return window->fileSender(); }
    QProgressDialog *progress() {
        return window->findChild<QProgressDialog *>(u"sendFileProgress"_s);
    }

    PtyPair &pty;
    TestEnvironment environment;
    QTemporaryDir dir;
    MessageBoxCatcher catcher;
    std::unique_ptr<frmmain> window;
    bool exposed = false;
};
} // namespace

class tst_SendFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendsEveryByteInOrder();
    void sentBytesAreTxFramesOfTheLog();
    void cancelStopsAndSaysHowMuch();
    void stopsWhenThePortGoes_data();
    void stopsWhenThePortGoes();
    void saysWhenTheFileChangesSize_data();
    void saysWhenTheFileChangesSize();
    void refusesWhatCannotBeSent_data();
    void refusesWhatCannotBeSent();
    void lineByLineWaitsAfterEachLine();
    void otherSendsWaitForTheFile();
};

void tst_SendFile::sendsEveryByteInOrder() {
    PtyPair pty;
    SendFileWindow s(pty);
    QVERIFY(s.exposed);
    const QByteArray bytes = pseudoRandomBytes(20 * kMiB);
    const QString path = s.writeFile(u"firmware.bin"_s, bytes);
    QVERIFY(!path.isEmpty());

    // Whatever the send mode: the file's bytes, not a text or hex reading of them.
    QVERIFY(control<QRadioButton>(*s.window, "Option3")->isChecked());
    s.window->sendActions().sendFile(path, std::nullopt);
    QVERIFY(s.sender().isSending());
    const QByteArray got = pty.readWhileRunning(bytes.size(), 120s);
    QCOMPARE(got.size(), bytes.size());
    QCOMPARE(readUntilQuietWhileRunning(pty, 200ms, 10s), QByteArray());
    QCOMPARE(sha256(got), sha256(bytes));
    QTRY_VERIFY_WITH_TIMEOUT(!s.sender().isSending(), 10000);
    QCOMPARE(s.sender().sent(), bytes.size());
    QCOMPARE(s.catcher.texts(), QStringList());
    QVERIFY(!s.progress());
    QVERIFY(s.window->sendActions().sendFileAction()->isEnabled());
}

void tst_SendFile::sentBytesAreTxFramesOfTheLog() {
    PtyPair pty;
    SendFileWindow s(pty);
    const QByteArray bytes = pseudoRandomBytes(3 * FileSender::kPiece + 17, 7);
    const QString path = s.writeFile(u"配置.txt"_s, bytes);
    const QString log = s.dir.filePath(u"session.log"_s);
    QString detail;
    QVERIFY2(s.window->capture().startRecording(log, CaptureFormat::Log, nullptr, &detail),
             qPrintable(detail));
    s.window->sendActions().sendFile(path, std::nullopt);
    QCOMPARE(pty.readWhileRunning(bytes.size(), 30s), bytes);
    QTRY_VERIFY_WITH_TIMEOUT(!s.sender().isSending(), 10000);
    s.window->capture().stopRecording();
    QVERIFY(s.window->capture().recorder().waitForWriters(10000));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const CaptureLog parsed = parseCaptureLog(file.readAll());
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    QCOMPARE(sha256(parsed.bytes(u"TX"_s)), sha256(bytes));
}

void tst_SendFile::cancelStopsAndSaysHowMuch() {
    PtyPair pty;
    SendFileWindow s(pty);
    const QByteArray bytes = pseudoRandomBytes(20 * kMiB, 11);
    const QString path = s.writeFile(u"big.bin"_s, bytes);
    s.window->sendActions().sendFile(path, std::nullopt);
    // Part of it read, then the device stops reading: the send waits for it.
    QCOMPARE(pty.readWhileRunning(2 * kMiB, 30s).size(), 2 * kMiB);

    // The progress window comes after half a second and leaves the window usable.
    QTRY_VERIFY_WITH_TIMEOUT(s.progress() && s.progress()->isVisible(), 10000);
    QVERIFY2(s.sender().elapsedMs() >= SendActions::kProgressAfterMs,
             qPrintable(QString::number(s.sender().elapsedMs())));
    QCOMPARE(s.progress()->windowModality(), Qt::NonModal);
    QVERIFY(s.progress()->labelText().startsWith(u"已发送 "_s));
    QPushButton *cancel = nullptr;
    for (QPushButton *button : s.progress()->findChildren<QPushButton *>())
        if (button->text() == u"取消"_s)
            cancel = button;
    QVERIFY(cancel);
    click(cancel);

    QTRY_COMPARE_WITH_TIMEOUT(s.catcher.texts().size(), 1, 10000);
    const QString message = s.catcher.texts().constFirst();
    QVERIFY2(message.startsWith(u"已取消发送文件："_s), qPrintable(message));
    const qint64 told = sentIn(message);
    QVERIFY2(told >= 2 * kMiB && told < bytes.size(), qPrintable(message));
    QVERIFY(message.endsWith(u"共 %1 字节。"_s.arg(bytes.size())));
    QVERIFY(!s.sender().isSending());
    QVERIFY(!s.progress() || !s.progress()->isVisible());

    // What arrives in all is what the message said, the file's first bytes.
    const QByteArray rest = readUntilQuietWhileRunning(pty, 500ms, 30s);
    QCOMPARE(2 * kMiB + rest.size(), told);
    QCOMPARE(sha256(rest), sha256(bytes.sliced(2 * kMiB, rest.size())));
}

void tst_SendFile::stopsWhenThePortGoes_data() {
    QTest::addColumn<bool>("lost");        // else closed with the open button
    QTest::addColumn<QStringList>("said"); // messages, the count cut off
    QTest::newRow("closed by the button") << false << QStringList{u"串口已关闭，文件发送中止："_s};
    QTest::newRow("hung up") << true
                             << QStringList{u"串口已断开，文件发送中止："_s, u"串口已断开！"_s};
}

void tst_SendFile::stopsWhenThePortGoes() {
    QFETCH(bool, lost);
    QFETCH(QStringList, said);
    PtyPair pty;
    // Through a link that goes with the device: once hung up, the kernel hands
    // the pty's number to the next pty made.
    QTemporaryDir links;
    const QString link = links.filePath(u"device"_s);
    QVERIFY(QFile::link(pty.slavePath(), link));
    SendFileWindow s(pty);
    s.environment.pointCom(1, link);
    click(control<QPushButton>(*s.window, "Command1"));
    click(control<QPushButton>(*s.window, "Command1"));
    QVERIFY(s.window->comm().PortOpen());

    const QByteArray bytes = pseudoRandomBytes(8 * kMiB, 3);
    s.window->sendActions().sendFile(s.writeFile(u"image.bin"_s, bytes), std::nullopt);
    QCOMPARE(pty.readWhileRunning(kMiB, 30s).size(), kMiB);
    if (lost)
        pty.hangUp();
    else
        click(control<QPushButton>(*s.window, "Command1"));

    QTRY_COMPARE_WITH_TIMEOUT(s.catcher.texts().size(), said.size(), 10000);
    QVERIFY(!s.sender().isSending());
    const QStringList texts = s.catcher.texts();
    for (int i = 0; i < said.size(); ++i)
        QVERIFY2(texts.at(i).startsWith(said.at(i)), qPrintable(texts.join(u" | "_s)));
    const qint64 told = sentIn(texts.first());
    QVERIFY2(told >= kMiB && told < bytes.size(), qPrintable(texts.first()));
    if (!lost) {
        // Exactly what the device wrote: the message waited for the close.
        const qint64 arrived = kMiB + pty.readUntilQuiet(500ms, 30s).size();
        QCOMPARE(told, arrived);
    }
    QVERIFY(s.window->sendActions().sendFileAction()->isEnabled());
}

void tst_SendFile::saysWhenTheFileChangesSize_data() {
    QTest::addColumn<qint64>("newSize"); // the file's size once changed
    QTest::newRow("cut from 8 MiB to 1 MiB") << qint64(kMiB);
    QTest::newRow("grown from 8 MiB to 9 MiB") << qint64(9 * kMiB);
}

void tst_SendFile::saysWhenTheFileChangesSize() {
    QFETCH(qint64, newSize);
    PtyPair pty;
    SendFileWindow s(pty);
    const QByteArray bytes = pseudoRandomBytes(8 * kMiB, 13);
    const QString path = s.writeFile(u"growing.log"_s, bytes);
    s.window->sendActions().sendFile(path, std::nullopt);
    // The device reads a little, then stops: the send is far from the end of
    // the file (it reads ahead by the bound on unsent output and a piece).
    QCOMPARE(pty.readWhileRunning(256 * 1024, 30s).size(), 256 * 1024);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (newSize < bytes.size()) {
        QVERIFY(file.resize(newSize));
    } else {
        QVERIFY(file.seek(bytes.size()));
        QCOMPARE(file.write(pseudoRandomBytes(newSize - bytes.size(), 17)), newSize - bytes.size());
    }
    file.close();

    const QByteArray got = readUntilQuietWhileRunning(pty, 500ms, 120s);
    QTRY_COMPARE_WITH_TIMEOUT(s.catcher.texts().size(), 1, 10000);
    const qint64 arrived = 256 * 1024 + got.size();
    QVERIFY(!s.sender().isSending());
    QCOMPARE(sha256(got), sha256(bytes.sliced(256 * 1024, got.size())));
    if (newSize < bytes.size()) {
        // Whatever had been read before the cut went, and nothing else.
        QVERIFY2(arrived >= newSize && arrived < bytes.size(),
                 qPrintable(QString::number(arrived)));
        QCOMPARE(s.catcher.texts(),
                 QStringList{u"文件在发送中变短：已发送 %1 字节，原为 %2 字节。"_s.arg(arrived).arg(
                     bytes.size())});
    } else {
        QCOMPARE(arrived, bytes.size());
        QCOMPARE(
            s.catcher.texts(),
            QStringList{u"文件在发送中变长：已发送开始时的 %1 字节，之后增加的内容未发送。"_s.arg(
                bytes.size())});
    }
}

void tst_SendFile::refusesWhatCannotBeSent_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << u"folder"_s << u"这是一个文件夹"_s;
    QTest::newRow("an unreadable file") << u"unreadable"_s << u"没有读取权限"_s;
    QTest::newRow("a missing file") << u"missing"_s << u"文件不存在"_s;
    QTest::newRow("a FIFO, no writer") << u"fifo"_s << u"不是普通文件"_s;
    QTest::newRow("a device") << u"/dev/zero"_s << u"不是普通文件"_s;
    QTest::newRow("no port open") << u"closed"_s << u"串口未打开"_s;
}

void tst_SendFile::refusesWhatCannotBeSent() {
    QFETCH(QString, what);
    QFETCH(QString, reason);
    PtyPair pty;
    SendFileWindow s(pty);
    QString path = what.startsWith(u'/') ? what : s.dir.filePath(what);
    if (what == u"folder"_s) {
        QVERIFY(QDir(s.dir.path()).mkdir(what));
    } else if (what == u"unreadable"_s) {
        path = s.writeFile(what, "secret"_ba);
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    } else if (what == u"fifo"_s) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (what == u"closed"_s) {
        path = s.writeFile(what, "hello"_ba);
        click(control<QPushButton>(*s.window, "Command1"));
    }
    // Root reads any file: the file system checks it as nobody for this row.
    const bool asNobody = what == u"unreadable"_s && ::geteuid() == 0;
    if (asNobody)
        ::setfsuid(65534);
    s.window->sendActions().sendFile(path, std::nullopt);
    if (asNobody)
        ::setfsuid(0);

    QCOMPARE(s.catcher.texts(),
             QStringList{u"无法发送文件“%1”：%2。"_s.arg(QDir::toNativeSeparators(path), reason)});
    QVERIFY(!s.sender().isSending());
    QCOMPARE(pty.readUntilQuiet(200ms, 5s), QByteArray());
}

void tst_SendFile::lineByLineWaitsAfterEachLine() {
    PtyPair pty;
    SendFileWindow s(pty);
    const QByteArray bytes = "AT\r\nATI\r\n\r\nAT+GMR\r\nno end"_ba;
    constexpr int kDelayMs = 200;
    s.window->sendActions().sendFile(s.writeFile(u"commands.txt"_s, bytes), kDelayMs);

    // The time each line ended on the line, and each byte in order.
    QByteArray got;
    QList<qint64> lineEnds;
    QElapsedTimer clock;
    clock.start();
    qsizetype seen = 0;
    QVERIFY(pty.readWhileRunning(
        got,
        [&](const QByteArray &now) {
            for (; seen < now.size(); ++seen)
                if (now.at(seen) == '\n')
                    lineEnds.append(clock.elapsed());
            return now.size() >= bytes.size();
        },
        30s));
    QCOMPARE(got, bytes);
    QCOMPARE(lineEnds.size(), 4);
    // Nothing of the next line before the pause has passed (less the reader's
    // own lateness in seeing the line before).
    for (int i = 1; i < lineEnds.size(); ++i)
        QVERIFY2(
            lineEnds.at(i) - lineEnds.at(i - 1) >= kDelayMs * 3 / 4,
            qPrintable(u"line %1 after %2 ms"_s.arg(i).arg(lineEnds.at(i) - lineEnds.at(i - 1))));
    QTRY_VERIFY_WITH_TIMEOUT(!s.sender().isSending(), 10000);
    QCOMPARE(s.catcher.texts(), QStringList());
}

void tst_SendFile::otherSendsWaitForTheFile() {
    PtyPair pty;
    SendFileWindow s(pty);
    const QByteArray bytes = pseudoRandomBytes(8 * kMiB, 5);
    s.window->sendActions().sendFile(s.writeFile(u"data.bin"_s, bytes), std::nullopt);
    QCOMPARE(pty.readWhileRunning(kMiB, 30s).size(), kMiB);

    // Auto-send every 5 ms and a manual send while the file goes.
    auto *text2 = control<QLineEdit>(*s.window, "Text2");
    text2->setText(u"55"_s);
    control<QLineEdit>(*s.window, "Text3")->setText(u"5"_s);
    int ticks = 0;
    QObject::connect(control<AutoSendTimer>(*s.window, "Timer1"), &AutoSendTimer::timeout,
                     s.window.get(), [&ticks] { ++ticks; });
    click(control<QCheckBox>(*s.window, "Check1"));
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 10, 10000);
    click(control<QPushButton>(*s.window, "Command2"));
    QCOMPARE(s.catcher.texts(), QStringList{u"正在发送文件，线路忙！"_s});
    s.catcher.clear();

    // The file's bytes together, then the ticks' again.
    QByteArray got;
    QVERIFY(pty.readWhileRunning(
        got, [&](const QByteArray &now) { return now.size() >= bytes.size() - kMiB + 3; }, 60s));
    QCOMPARE(sha256(got.first(bytes.size() - kMiB)), sha256(bytes.sliced(kMiB)));
    QCOMPARE(got.sliced(bytes.size() - kMiB, 3), "\x55\x55\x55"_ba);
    QCOMPARE(s.catcher.texts(), QStringList());
}

QTEST_MAIN(tst_SendFile)
#include "tst_sendfile.moc"
