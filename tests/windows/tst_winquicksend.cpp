// Commands in the Windows build under Wine, COM1 mapped to a pty: a hex send
// with its CRC-16/MODBUS, Ctrl+1 sending the list's first entry, and an
// automatic reply to a pattern the device sends in two writes. The files go
// to Qt's test folders, not the prefix's own configuration.

#include "MessageBoxCatcher.h"
#include "PeerLink.h"
#include "WindowDriver.h"
#include "WindowsPlatformCheck.h"
#include "comm/ConfigFile.h"
#include "comm/MSComm.h"
#include "transmit/CommandBookFile.h"
#include "window/QuickSendActions.h"
#include "window/QuickSendWindow.h"
#include "window/frmmain.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// One slot drives a whole session over a single window and port, so each step starts from the
// state the previous one left. The command book is written to its default path before the window
// is built, and results are judged by the bytes that reach the device end. Setup and cleanup
// delete the same two files, so a run neither inherits nor leaves any.
class tst_WinQuickSend : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void checksumListAndReply();
};

void tst_WinQuickSend::initTestCase() {
    QCOMPARE(windowsPlatformProblem(), QString());
    QStandardPaths::setTestModeEnabled(true);
    // Must come after test mode is on, or the deletions would hit the real configuration paths.
    cleanupTestCase();
}

void tst_WinQuickSend::cleanupTestCase() {
    QFile::remove(CommandBookFile::defaultPath());
    QFile::remove(configFilePath());
    resetConfigCache();
}

void tst_WinQuickSend::checksumListAndReply() {
    CommandEntry entry;
    entry.name = u"读"_s;
    entry.content = u"01 03 00 00 00 01"_s;
    entry.checksum = ChecksumKind::Crc16Modbus;
    ReplyRule rule;
    rule.match = u"PING"_s;
    rule.matchMode = ContentMode::Text;
    rule.reply = u"PONG"_s;
    rule.replyMode = ContentMode::Text;
    QString reason;
    QVERIFY2(CommandBookFile::write(CommandBookFile::defaultPath(), {{entry}, {rule}}, &reason),
             qPrintable(reason));

    PeerLink device(1);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    QCOMPARE(startWindow(w, catcher), QString());

    w.quickSendActions().setChecksum(ChecksumKind::Crc16Modbus, false);
    click(control<QRadioButton>(w, "Option3"));
    control<QLineEdit>(w, "Text2")->setText(u"01 03 00 00 00 01"_s);
    click(control<QPushButton>(w, "Command2"));
    // Six typed bytes plus two of CRC make 8; the CRC, 0x0A84, goes out low byte first.
    QCOMPARE(device.read(8, 10s).toHex(' '), "01 03 00 00 00 01 84 0a"_ba);

    QTest::keyClick(&w, Qt::Key_1, Qt::ControlModifier);
    // The entry carries its own checksum kind, so its six bytes give the same frame.
    QCOMPARE(device.read(8, 10s).toHex(' '), "01 03 00 00 00 01 84 0a"_ba);

    w.quickSendActions().showList();
    w.quickSendActions().listWindow()->findChild<QCheckBox *>(u"repliesOn"_s)->setChecked(true);
    QVERIFY(device.write("PI"));
    // Seeing "PI" in hex (50 49) proves it was received before "NG" is written; otherwise both
    // could arrive in one read and the split match would go untested.
    QTRY_VERIFY(receiveAreaText(w).contains(u"50 49"_s));
    QVERIFY(device.write("NG"));
    QCOMPARE(device.read(4, 10s), "PONG"_ba);
    QVERIFY2(catcher.texts().isEmpty(), qPrintable(catcher.texts().join(u" | "_s)));
}

QTEST_MAIN(tst_WinQuickSend)
#include "tst_winquicksend.moc"
