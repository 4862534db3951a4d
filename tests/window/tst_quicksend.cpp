// Commands through the real window and serial control on a pseudo-terminal:
// a hex send with each checksum, the quick-send list kept in its file, its
// entries by Ctrl+N, a sequence ended by closing the port, and automatic
// replies to a pattern split over reads and to one that comes twice.

#include "MessageBoxCatcher.h"
#include "PtyPair.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "comm/MSComm.h"
#include "transmit/CommandBookFile.h"
#include "window/QuickSendActions.h"
#include "window/QuickSendWindow.h"
#include "window/frmmain.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Drives the main window end to end: a test sets up a saved list or a control, triggers a send or
// a reply, then reads the master side of the pty to see which bytes really left. Lists reach the
// window through the file, so they are written before the window is built. Refusals and stops show
// up as message boxes, which a catcher collects. Checks that nothing was sent wait for a quiet
// line, since an absent byte can only be shown by letting time pass.
CommandEntry hexEntry(const QString &name, const QString &content, int delayMs = 0) {
    CommandEntry e;
    e.name = name;
    e.content = content;
    e.delayMs = delayMs;
    e.checked = true;
    return e;
}

// The file closes as the function returns, so the whole book is on disk before the caller builds a
// window. QVERIFY here returns from this helper only: a failed open marks the test failed, but the
// caller carries on.
void writeBook(const CommandBook &book) {
    QFile file(CommandBookFile::defaultPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(commandBookJson(book));
}

} // namespace

// Qt Test runs the private slots in the order declared and pairs a test with the slot of the same
// name ending in _data.
class tst_QuickSend : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void hexSendCarriesTheChecksum_data();
    void hexSendCarriesTheChecksum();
    void toolTipShowsTheNextSend();
    void ctrlNumberSendsThatEntry();
    void listIsKeptInItsFile();
    void unreadableFileIsLeftAlone();
    void sequenceEndsWhenThePortCloses();
    void repliesAcrossReadsAndTwiceInOne();

private:
    // Both members are replaced before each test function and each data row, so no list file setup
    // or unread byte is carried from one to the next.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PtyPair> m_pty;
};

// The pty has to exist before COM1 is pointed at it, because its slave path is known only then.
void tst_QuickSend::init() {
    m_env = std::make_unique<TestEnvironment>();
    m_pty = std::make_unique<PtyPair>();
    m_env->pointCom(1, m_pty->slavePath());
}

// The windows are locals of the tests, so they are destroyed before this runs and the pty outlives
// the serial control that had it open.
void tst_QuickSend::cleanup() {
    m_pty.reset();
    m_env.reset();
}

// The first column is the object name of the menu action, the second the full bytes expected on
// the line. For the frame 01 03 00 00 00 01 the sum is 1+3+1 = 05 and the xor 01^03^01 = 03.
void tst_QuickSend::hexSendCarriesTheChecksum_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("line");
    const QByteArray frame = QByteArray::fromHex("010300000001");
    QTest::newRow("none") << u"checksum-none"_s << frame;
    QTest::newRow("sum8") << u"checksum-sum8"_s << frame + QByteArray::fromHex("05");
    QTest::newRow("xor8") << u"checksum-xor8"_s << frame + QByteArray::fromHex("03");
    QTest::newRow("crc8") << u"checksum-crc8"_s << frame + QByteArray::fromHex("88");
    // Modbus puts the low byte first: the value 0x0A84 goes out as 84 0A.
    QTest::newRow("crc16-modbus") << u"checksum-crc16-modbus"_s
                                  << frame + QByteArray::fromHex("840a");
    QTest::newRow("crc16-ccitt-false")
        << u"checksum-crc16-ccitt-false"_s << frame + QByteArray::fromHex("b543");
    // High byte first, unlike Modbus: the value 0xBB53 goes out as BB 53.
    QTest::newRow("crc16-xmodem") << u"checksum-crc16-xmodem"_s
                                  << frame + QByteArray::fromHex("bb53");
    QTest::newRow("crc32") << u"checksum-crc32"_s << frame + QByteArray::fromHex("4a393840");
}

void tst_QuickSend::hexSendCarriesTheChecksum() {
    QFETCH(QString, entry);
    QFETCH(QByteArray, line);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    QVERIFY(w.comm().PortOpen());
    QAction *action = w.findChild<QAction *>(entry);
    QVERIFY(action);
    action->trigger();
    click(control<QRadioButton>(w, "Option3"));
    control<QLineEdit>(w, "Text2")->setText(u"01 03 00 00 00 01"_s);
    click(control<QPushButton>(w, "Command2"));
    // Reading exactly the expected length and then waiting for quiet catches both a wrong checksum
    // and surplus bytes after it.
    QCOMPARE(m_pty->readWhileRunning(line.size(), 10s).toHex(' '), line.toHex(' '));
    QCOMPARE(m_pty->readUntilQuiet(100ms, 1s), QByteArray());
    // Text mode is left as it was.
    click(control<QRadioButton>(w, "Option4"));
    // The checksum action picked above is still in force here, so AT arriving unchanged shows that
    // the choice does not alter text sends.
    control<QLineEdit>(w, "Text2")->setText(u"AT"_s);
    click(control<QPushButton>(w, "Command2"));
    QCOMPARE(m_pty->readWhileRunning(2, 10s), "AT"_ba);
    QCOMPARE(catcher.texts(), QStringList());
}

// The tip is worked out when the hover event arrives, so the test sends that event itself rather
// than moving the mouse. sendEvent returns after delivery, which is why the tip can be read at
// once.
void tst_QuickSend::toolTipShowsTheNextSend() {
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    auto *text2 = control<QLineEdit>(w, "Text2");
    const QString plain = text2->toolTip();
    w.quickSendActions().setChecksum(ChecksumKind::Crc16Modbus, false);
    click(control<QRadioButton>(w, "Option3"));
    text2->setText(u"01 03 00 00 00 01"_s);
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), text2->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(text2, &hover);
    QVERIFY2(text2->toolTip().endsWith(u"01 03 00 00 00 01 84 0A"_s), qPrintable(text2->toolTip()));
    // The hex text stays in the field, so getting the plain tip back shows that a preview does not
    // linger once no checksum is chosen.
    w.quickSendActions().setChecksum(ChecksumKind::None, false);
    QApplication::sendEvent(text2, &hover);
    QCOMPARE(text2->toolTip(), plain);
}

// Ctrl+N counts entries from 1 in list order: Ctrl+2 sends the second entry, two bytes of 22.
void tst_QuickSend::ctrlNumberSendsThatEntry() {
    writeBook({{hexEntry(u"one"_s, u"11"_s), hexEntry(u"two"_s, u"22 22"_s),
                hexEntry(u"bad"_s, u"33 zz"_s)},
               {}});
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::keyClick(&w, Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(m_pty->readWhileRunning(2, 10s).toHex(), "2222"_ba);
    // From the list's own window too.
    w.quickSendActions().showList();
    QuickSendWindow *list = w.quickSendActions().listWindow();
    QVERIFY(QTest::qWaitForWindowExposed(list));
    QTest::keyClick(list, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(m_pty->readWhileRunning(1, 10s).toHex(), "11"_ba);
    // An entry that does not parse whole is refused by name, nothing sent.
    QTest::keyClick(&w, Qt::Key_3, Qt::ControlModifier);
    // The catcher has been collecting since start-up, so a count of one also means the two good
    // sends raised no box.
    QTRY_COMPARE_WITH_TIMEOUT(catcher.texts().size(), 1, 5000);
    QVERIFY2(catcher.texts().at(0).contains(u"bad"_s), qPrintable(catcher.texts().at(0)));
    // The third entry begins with a valid 33; a quiet line shows that not even this part was sent.
    QCOMPARE(m_pty->readUntilQuiet(100ms, 1s), QByteArray());
}

// Follows one entry from the list window to the file and back into a second window, with a
// non-ASCII name, a delay and a checksum that must all survive.
void tst_QuickSend::listIsKeptInItsFile() {
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.quickSendActions().showList();
    QuickSendWindow *list = w.quickSendActions().listWindow();
    CommandBook book{{hexEntry(u"读寄存器"_s, u"01 03 00 00 00 0A"_s, 25)}, {}};
    book.commands[0].checksum = ChecksumKind::Crc16Modbus;
    list->setBook(book);
    // Row 0, column 1 holds the first entry's name. The local book gets the same change below, so
    // that it can serve as the expected value for both the file and the second window.
    list->commandTable()->item(0, 1)->setText(u"读寄存器 2"_s); // an edit in place saves
    book.commands[0].name = u"读寄存器 2"_s;
    QString reason;
    const auto saved = CommandBookFile::read(CommandBookFile::defaultPath(), &reason);
    QVERIFY2(saved, qPrintable(reason));
    QCOMPARE(*saved, book);
    // A new window reads it back.
    frmmain again(new MSComm);
    again.quickSendActions().showList();
    QCOMPARE(again.quickSendActions().listWindow()->book(), book);
}

// The file is well-formed JSON, but its mode value is not accepted, so the list starts empty. The
// edit that follows is of the kind that saves in listIsKeptInItsFile; here the file must stay byte
// for byte as it was.
void tst_QuickSend::unreadableFileIsLeftAlone() {
    const QByteArray broken =
        R"({"version": 1, "commands": [{"content": "01", "mode": "binary"}]})";
    {
        // The inner block closes the file, which flushes it before the window looks for it.
        QFile file(CommandBookFile::defaultPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(broken);
    }
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.quickSendActions().showList();
    QuickSendWindow *list = w.quickSendActions().listWindow();
    QCOMPARE(list->book(), CommandBook());
    list->setBook({{hexEntry(u"x"_s, u"01"_s)}, {}});
    list->commandTable()->item(0, 1)->setText(u"y"_s);
    QFile file(CommandBookFile::defaultPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), broken);
}

// With the loop box ticked the two entries repeat until something stops them, so closing the port
// is what ends the run.
void tst_QuickSend::sequenceEndsWhenThePortCloses() {
    writeBook({{hexEntry(u"a"_s, u"AA"_s, 30), hexEntry(u"b"_s, u"BB"_s, 30)}, {}});
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.quickSendActions().showList();
    QuickSendWindow *list = w.quickSendActions().listWindow();
    list->findChild<QCheckBox *>(u"loop"_s)->setChecked(true);
    list->findChild<QPushButton *>(u"runSequence"_s)->click();
    QByteArray got;
    // Six bytes are three passes over the two entries, enough to show that the sequence wraps
    // round from BB to AA.
    QVERIFY(m_pty->readWhileRunning(
        got, [](const QByteArray &b) { return b.size() >= 6; }, 10s));
    QVERIFY2(got.startsWith(QByteArray::fromHex("AABBAABB")), got.toHex().constData());
    // The run button doubles as the sign of a running sequence: disabled while it runs, enabled
    // again once the port's closing has ended it.
    QVERIFY(!list->findChild<QPushButton *>(u"runSequence"_s)->isEnabled());
    click(control<QPushButton>(w, "Command1")); // 关闭端口
    QTRY_COMPARE_WITH_TIMEOUT(catcher.texts().size(), 1, 5000);
    QVERIFY2(catcher.texts().at(0).contains(u"端口已关闭"_s), qPrintable(catcher.texts().at(0)));
    QVERIFY(list->findChild<QPushButton *>(u"runSequence"_s)->isEnabled());
    // One more byte may have left between the last read and the click, so up to one is allowed; a
    // sequence still running would send more.
    QCOMPARE(m_pty->readUntilQuiet(100ms, 1s).size() <= 1, true);
}

// The first rule matches text and adds a line feed to its reply, the second keeps the default
// modes, under which AA 55 and 06 are taken as hex.
void tst_QuickSend::repliesAcrossReadsAndTwiceInOne() {
    ReplyRule pong;
    pong.match = u"PING"_s;
    pong.matchMode = ContentMode::Text;
    pong.reply = u"PONG"_s;
    pong.replyMode = ContentMode::Text;
    pong.lineEnd = LineEnd::Lf;
    ReplyRule ack;
    ack.match = u"AA 55"_s;
    ack.reply = u"06"_s;
    writeBook({{}, {pong, ack}});
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    // Off by default: nothing is answered.
    QVERIFY(m_pty->write("PING"));
    // The area shows PING in hex, which proves the bytes reached the program; the silence that
    // follows is then due to replies being off, not to slow delivery.
    QTRY_VERIFY_WITH_TIMEOUT(receiveAreaText(w).contains(u"50 49 4E 47"_s), 5000);
    QByteArray answer;
    QVERIFY(!m_pty->readWhileRunning(
        answer, [](const QByteArray &b) { return !b.isEmpty(); }, 300ms));
    QCOMPARE(answer, QByteArray());
    w.quickSendActions().showList();
    w.quickSendActions().listWindow()->findChild<QCheckBox *>(u"repliesOn"_s)->setChecked(true);
    QVERIFY(m_pty->write("xPI"));
    // The first half has been read before the second is written.
    QTRY_VERIFY_WITH_TIMEOUT(receiveAreaText(w).contains(u"78 50 49"_s), 5000);
    // The x before and after PING shows that a match may sit anywhere in the stream, and the five
    // bytes expected back are PONG plus its line feed.
    QVERIFY(m_pty->write("NGx"));
    QCOMPARE(m_pty->readWhileRunning(5, 10s), "PONG\n"_ba);
    // Two patterns back to back in one write must give two replies, 06 06, so the search has to go
    // on after the first match.
    QVERIFY(m_pty->write(QByteArray::fromHex("AA55AA55")));
    QCOMPARE(m_pty->readWhileRunning(2, 10s).toHex(), "0606"_ba);
    QCOMPARE(catcher.texts(), QStringList());
}

QTEST_MAIN(tst_QuickSend)
#include "tst_quicksend.moc"
