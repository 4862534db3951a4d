// File transfers of the Windows build under Wine, COM1 mapped to a pty whose
// device side runs Debian's lrzsz on this machine: a YMODEM batch sent from
// the window arrives whole at rb, and the device's sz starts a ZMODEM
// receive into [transfer] folder by itself.

#include "FileDigest.h"
#include "MessageBoxCatcher.h"
#include "PeerLink.h"
#include "PseudoRandomBytes.h"
#include "WindowDriver.h"
#include "WindowsPlatformCheck.h"
#include "comm/ConfigFile.h"
#include "comm/ConfigKeys.h"
#include "comm/MSComm.h"
#include "window/TransferActions.h"
#include "window/frmmain.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A write failure ends the whole run through qFatal, since no transfer result would mean anything
// without its source file. The file is closed on return, so its bytes are on disk before a
// transfer reads them.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A folder both sides reach: Wine's Z: is this machine's /.
struct SharedFolder {
    // The folder and its contents are deleted with this object. Both tests declare it before the
    // window, so it outlives the window that uses its files.
    QTemporaryDir dir{u"Z:/tmp/kelvora-wintransfer-XXXXXX"_s};
    QString here() const { return dir.path(); }
    // For example, "Z:/tmp/x" becomes "/tmp/x", the form the device's programs need.
    QString there() const { return dir.path().mid(2); } // without "Z:"
};
} // namespace

class tst_WinTransfer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void ymodemBatchToRb();
    void szStartsAZmodemReceive();
};

void tst_WinTransfer::initTestCase() {
    QCOMPARE(windowsPlatformProblem(), QString());
    // Test mode has to be on before configFilePath() is called, so that any location taken from
    // QStandardPaths is the test one and not the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(configFilePath());
    resetConfigCache();
}

void tst_WinTransfer::cleanupTestCase() {
    QFile::remove(configFilePath());
}

void tst_WinTransfer::ymodemBatchToRb() {
    SharedFolder folder;
    QVERIFY2(folder.dir.isValid(), "Wine's Z: drive");
    QDir(folder.here()).mkdir(u"out"_s);
    // YMODEM pads its last block, and neither size fills whole blocks: 60001 is 58 * 1024 + 609,
    // and 129 is one byte over 128. Padding left in a received file would change its digest.
    const QList<QByteArray> contents{pseudoRandomBytes(60'001, 1), pseudoRandomBytes(129, 2)};
    const QStringList names{u"a.bin"_s, u"b.bin"_s};
    QStringList paths;
    for (int i = 0; i < 2; ++i) {
        paths.append(QDir(folder.here()).filePath(names[i]));
        writeFile(paths.last(), contents[i]);
    }
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    QCOMPARE(startWindow(w, catcher), QString());
    // rb works in "out", so the files it receives cannot overwrite the sources of the same names
    // one level up.
    QVERIFY(PeerLink::runProgram(1, folder.there() + u"/out"_s, {u"rb"_s}));

    QVERIFY(w.transfers().startSend(TransferProtocol::Ymodem, paths));
    QTRY_VERIFY_WITH_TIMEOUT(!w.transfers().holdsLine(), 60'000);
    QCOMPARE(PeerLink::programExit(1, 15), 0);
    QCOMPARE(w.transfers().lastSummary(), u"YMODEM 发送：完成"_s);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(sha256(fileBytes(QDir(folder.here()).filePath(u"out/"_s + names[i]))),
                 sha256(contents[i]));
    QCOMPARE(catcher.texts(), QStringList());
}

void tst_WinTransfer::szStartsAZmodemReceive() {
    SharedFolder folder;
    QVERIFY2(folder.dir.isValid(), "Wine's Z: drive");
    const QByteArray bytes = pseudoRandomBytes(200'000, 3);
    writeFile(QDir(folder.here()).filePath(u"z.bin"_s), bytes);
    QDir(folder.here()).mkdir(u"in"_s);
    // The settings are in place before the window is built. The separate "in" folder keeps the
    // received z.bin apart from the one being sent.
    setConfigValue(ConfigKeys::transferFolder, QDir(folder.here()).filePath(u"in"_s));
    // Nobody is there to answer a folder question during the test.
    setConfigValue(ConfigKeys::transferAskFolder, false);
    setConfigValue(ConfigKeys::transferZmodemAuto, true);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    QCOMPARE(startWindow(w, catcher), QString());
    QVERIFY(PeerLink::runProgram(1, folder.there(), {u"sz"_s, u"z.bin"_s}));

    // The test never starts the receive itself, so it first waits for the line to be taken.
    // Without this wait the next one could pass at once, while the line is still free.
    QTRY_VERIFY_WITH_TIMEOUT(w.transfers().holdsLine(), 15'000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.transfers().holdsLine(), 60'000);
    QCOMPARE(PeerLink::programExit(1, 15), 0);
    QCOMPARE(w.transfers().lastSummary(), u"ZMODEM 接收：完成，收到 1 个文件"_s);
    QCOMPARE(sha256(fileBytes(QDir(folder.here()).filePath(u"in/z.bin"_s))), sha256(bytes));
    QCOMPARE(catcher.texts(), QStringList());
}

QTEST_MAIN(tst_WinTransfer)
#include "tst_wintransfer.moc"
