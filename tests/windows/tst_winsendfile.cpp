// Sending a file on Windows, under Wine: the real FileSender and MSComm on
// the Win32 device, COM1 mapped to a pty that the test reads through the
// peer. The file's bytes arrive exactly, from a file whose name Windows
// spells in UTF-16; line by line waits after each line; a folder is refused.

#include "PeerLink.h"
#include "PseudoRandomBytes.h"
#include "comm/MSComm.h"
#include "transmit/FileSender.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(FileSender::Outcome)

namespace {
QByteArray sha256(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}
} // namespace

class tst_WinSendFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sendsEveryByte_data();
    void sendsEveryByte();
    void lineByLine();
    void refusesAFolder();
};

void tst_WinSendFile::initTestCase() {
    qRegisterMetaType<FileSender::Outcome>();
    // Nothing is opened unless each COM port is where the harness put it.
    const QString problem = PeerLink::mappingProblem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void tst_WinSendFile::sendsEveryByte_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    QTest::newRow("00 to ff, CR LF and 1A as they are") << u"all.bin"_s << all + "\r\n\x1a\n"_ba;
    QTest::newRow("固件.bin, 2 MiB") << u"固件.bin"_s << pseudoRandomBytes(2 * 1024 * 1024);
}

void tst_WinSendFile::sendsEveryByte() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = writeFile(dir, name, bytes);
    QVERIFY(!path.isEmpty());
    PeerLink peer(1);
    MSComm comm;
    comm.setCommPort(1);
    comm.setPortOpen(true);
    FileSender sender(comm);
    QSignalSpy finished(&sender, &FileSender::finished);
    QSignalSpy sent(&comm, &SerialControl::sent);
    SendFileRefusal refusal;
    QVERIFY2(sender.start(path, std::nullopt, &refusal), qPrintable(refusal.detail));

    const QByteArray got = peer.read(bytes.size(), 120s);
    QCOMPARE(got.size(), bytes.size());
    QCOMPARE(sha256(got), sha256(bytes));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(finished.at(0).at(0).value<FileSender::Outcome>(), FileSender::Outcome::Done);
    QCOMPARE(finished.at(0).at(1).toLongLong(), bytes.size());
    // Through the control's own output, so the taps saw every byte.
    QByteArray tapped;
    for (const QList<QVariant> &write : std::as_const(sent))
        tapped += write.at(0).toByteArray();
    QCOMPARE(sha256(tapped), sha256(bytes));
    QCOMPARE(peer.readUntilQuiet(100ms, 2s), QByteArray());
}

void tst_WinSendFile::lineByLine() {
    QTemporaryDir dir;
    const QByteArray bytes = "AT\r\nATI\r\nend"_ba;
    const QString path = writeFile(dir, u"commands.txt"_s, bytes);
    PeerLink peer(1);
    MSComm comm;
    comm.setCommPort(1);
    comm.setPortOpen(true);
    FileSender sender(comm);
    SendFileRefusal refusal;
    constexpr int kDelayMs = 300;
    QVERIFY2(sender.start(path, kDelayMs, &refusal), qPrintable(refusal.detail));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(peer.read(4, 10s), "AT\r\n"_ba);
    const qint64 first = clock.elapsed();
    QCOMPARE(peer.read(5, 10s), "ATI\r\n"_ba);
    // The second line comes only after the pause.
    QVERIFY2(clock.elapsed() - first >= kDelayMs - 50,
             qPrintable(u"%1 ms"_s.arg(clock.elapsed() - first)));
    QCOMPARE(peer.read(3, 10s), "end"_ba);
    QTRY_VERIFY_WITH_TIMEOUT(!sender.isSending(), 10000);
}

void tst_WinSendFile::refusesAFolder() {
    QTemporaryDir dir;
    MSComm comm;
    comm.setCommPort(1);
    comm.setPortOpen(true);
    FileSender sender(comm);
    SendFileRefusal refusal;
    QVERIFY(!sender.start(dir.path(), std::nullopt, &refusal));
    QCOMPARE(refusal.reason, SendFileRefusal::Reason::IsFolder);
    QVERIFY(!sender.start(dir.filePath(u"无此文件.bin"_s), std::nullopt, &refusal));
    QCOMPARE(refusal.reason, SendFileRefusal::Reason::NoSuchFile);
    QVERIFY(!sender.isSending());
}

QTEST_GUILESS_MAIN(tst_WinSendFile)
#include "tst_winsendfile.moc"
