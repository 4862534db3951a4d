// Text1's view entries through the real window, with the real serial control
// on a pty playing COM1: GB18030 both ways, stamped frames, sent data in both
// displays, find, the choices remembered across a restart; the dump layout
// (its entries, switching during a flood, the saved rows against a reference
// dump) and a highlight across reads and rows, in a screenshot.

#include "PseudoRandomBytes.h"
#include "PtyPair.h"
#include "ReferenceDump.h"
#include "StderrCapture.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "comm/ConfigFile.h"
#include "comm/MSComm.h"
#include "comm/TextEncoding.h"
#include "core/FrameGap.h"
#include "receive/ReceiveArea.h"
#include "receive/ReceiveFindBar.h"
#include "receive/ReceiveFraming.h"
#include "window/CaptureActions.h"
#include "window/HighlightActions.h"
#include "window/HighlightWindow.h"
#include "window/ReceiveViewActions.h"
#include "window/frmmain.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
struct RealWindow {
    RealWindow() {
        window.Form_Load();
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
        // Frames as the taps saw them, to set the lines against.
        QObject::connect(&window.comm(), &SerialControl::received, &window,
                         [this](const QByteArray &, qint64 t) {
                             if (reads == 0 || beginsFrame(lastRead, t))
                                 ++frames;
                             ++reads;
                             lastRead = t;
                         });
    }

    frmmain window{new MSComm};
    ReceiveArea *Text1 = control<ReceiveArea>(window, "Text1");
    QLineEdit *Text2 = control<QLineEdit>(window, "Text2");
    QRadioButton *Option2 = control<QRadioButton>(window, "Option2");
    QRadioButton *Option4 = control<QRadioButton>(window, "Option4");
    QPushButton *Command2 = control<QPushButton>(window, "Command2");
    ReceiveViewActions &actions = window.viewActions();
    ReceiveFindBar &bar = window.findBar();
    QAction *action(const char *name) const {
        return Text1->findChild<QAction *>(QString::fromLatin1(name));
    }
    QRadioButton *Option1 = control<QRadioButton>(window, "Option1");
    bool exposed = false;
    int frames = 0;
    int reads = 0;
    qint64 lastRead = 0;
};

const QRegularExpression kAnyStamp(u"\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] "_s);
const QRegularExpression kStamp(u"^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] "_s);

QStringList lines(const ReceiveArea *area) {
    return area->text().split(u'\n');
}

QStringList entries(QMenu *menu) {
    QStringList out;
    for (const QAction *a : menu->actions()) {
        if (!a->isSeparator())
            out << a->text();
    }
    return out;
}

QString saved(RealWindow &w) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"area.txt"_s);
    w.window.captureActions().saveReceiveAreaTo(path);
    if (!QTest::qWaitFor([&] { return !w.window.captureActions().isSaving(); }, 60000))
        return u"(the save did not end)"_s;
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : u"(no file)"_s;
}
} // namespace

class tst_ReceiveView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void gb18030BothWays();
    void unfinishedCharacter();
    void switchMidCharacter_data();
    void switchMidCharacter();
    void clearedMidFrame();
    void stampedFrames_data();
    void stampedFrames();
    void sentData_data();
    void sentData();
    void sentUnfinishedCharacter();
    void find_data();
    void find();
    void findInHex();
    void findBarKeys();
    void matchNotUnderTheBar();
    void rememberedAcrossRestart();
    void unknownEncodingInConfig();
    void unknownTruthValueInConfig();
    void theDumpEntries();
    void switchingDuringAFloodKeepsEveryByte();
    void dumpRememberedAcrossRestart();
    void aHighlightAcrossReadsAndRows();

private:
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<TestEnvironment> m_env;
};

void tst_ReceiveView::init() {
    m_env = std::make_unique<TestEnvironment>();
    setCommandLineTextEncoding(std::nullopt);
    m_pty = std::make_unique<PtyPair>();
    m_env->pointCom(1, m_pty->slavePath());
}

void tst_ReceiveView::cleanup() {
    m_pty.reset();
    m_env.reset();
}

// 温度25℃，𠀀😀！ arrives cut inside the 4-byte 𠀀 and inside the 2-byte ℃,
// and a text send goes out in GB18030.
void tst_ReceiveView::gb18030BothWays() {
    RealWindow w;
    QVERIFY(w.exposed);
    click(w.Option2);
    w.actions.gb18030Action()->trigger();
    QVERIFY(w.actions.gb18030Action()->isChecked());
    const QByteArray bytes = QByteArray::fromHex("cec2b6c83235a1e6a3ac953282369439fc36a3a1");
    QVERIFY(m_pty->write(bytes.left(7)));
    QTRY_COMPARE(w.Text1->text(), u"温度25"_s);
    QVERIFY(m_pty->write(bytes.sliced(7, 5)));
    QTRY_COMPARE(w.Text1->text(), u"温度25℃，"_s);
    QVERIFY(m_pty->write(bytes.sliced(12)));
    QTRY_COMPARE(w.Text1->text(), u"温度25℃，𠀀😀！"_s);

    click(w.Option4);
    w.Text2->setText(u"中文𠀀"_s);
    click(w.Command2);
    QCOMPARE(m_pty->readWhileRunning(8, 10s), QByteArray::fromHex("d6d0cec495328236"));

    // Back to UTF-8: the send is UTF-8 again.
    w.actions.utf8Action()->trigger();
    click(w.Command2);
    QCOMPARE(m_pty->readWhileRunning(10, 10s), u"中文𠀀"_s.toUtf8());
}

// A character left unfinished shows as U+FFFD at a change of encoding and at
// a close, and does not join the bytes that come after.
void tst_ReceiveView::unfinishedCharacter() {
    RealWindow w;
    QVERIFY(w.exposed);
    click(w.Option2);
    w.actions.gb18030Action()->trigger();
    QVERIFY(m_pty->write(QByteArray::fromHex("41d6")));
    QTRY_COMPARE(w.Text1->text(), u"A"_s);
    w.actions.utf8Action()->trigger();
    QCOMPARE(w.Text1->text(), u"A\uFFFD"_s);

    w.actions.gb18030Action()->trigger();
    QVERIFY(m_pty->write(QByteArray::fromHex("d6")));
    QTRY_COMPARE(w.reads, 2);
    click(control<QPushButton>(w.window, "Command1")); // close the port
    QTRY_COMPARE(w.Text1->text(), u"A\uFFFD\uFFFD"_s);
}

void tst_ReceiveView::switchMidCharacter_data() {
    QTest::addColumn<bool>("gb18030");
    QTest::addColumn<bool>("stamps");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("shown"); // stamps and line breaks left out
    const auto row = [](const char *name, bool gb, bool stamps, const char *before,
                        const QString &change, const char *after, const QString &shown) {
        QTest::newRow(name) << gb << stamps << QByteArray::fromHex(before) << change
                            << QByteArray::fromHex(after) << shown;
    };
    row("UTF-8 41 E4 B8, GB18030, AD 5A", false, false, "41e4b8", u"GB18030"_s, "ad5a",
        u"A\uFFFD璟"_s);
    row("UTF-8 stamped 41 E4 B8, GB18030, AD 5A", false, true, "41e4b8", u"GB18030"_s, "ad5a",
        u"A\uFFFD璟"_s);
    row("GB18030 41 81, hex, 42", true, false, "4181", u"hex"_s, "42", u"A 81 42"_s);
    row("GB18030 stamped 41 D6, hex, D0", true, true, "41d6", u"hex"_s, "d0", u"A D6 D0"_s);
    row("UTF-8 41 E4, hex, B8", false, false, "41e4", u"hex"_s, "b8", u"A E4 B8"_s);
    row("UTF-8 stamped 41 E4, stamps off, B8 AD", false, true, "41e4", u"stamps"_s, "b8ad",
        u"A中"_s);
    row("UTF-8 41 E4, stamps on, B8 AD", false, false, "41e4", u"stamps"_s, "b8ad", u"A中"_s);
    row("GB18030 stamped 41 D6, stamps off, D0", true, true, "41d6", u"stamps"_s, "d0", u"A中"_s);
}

// A character cut by a change of encoding, display or stamps: bytes shown as
// hex stay bytes, the same encoding finishes it, a change of encoding shows
// what it held as one U+FFFD and reads what follows afresh.
void tst_ReceiveView::switchMidCharacter() {
    QFETCH(bool, gb18030);
    QFETCH(bool, stamps);
    QFETCH(QByteArray, before);
    QFETCH(QString, change);
    QFETCH(QByteArray, after);
    QFETCH(QString, shown);
    RealWindow w;
    QVERIFY(w.exposed);
    click(w.Option2);
    if (gb18030)
        w.actions.gb18030Action()->trigger();
    if (stamps)
        w.actions.timestampsAction()->trigger();
    QVERIFY(m_pty->write(before));
    QTRY_VERIFY(w.Text1->text().endsWith(u'A'));
    if (change == u"GB18030"_s)
        w.actions.gb18030Action()->trigger();
    else if (change == u"hex"_s)
        click(control<QRadioButton>(w.window, "Option1"));
    else
        w.actions.timestampsAction()->trigger();
    QVERIFY(m_pty->write(after));
    // A stamped frame may or may not start a line of its own.
    const auto content = [&] {
        QString text = QString(w.Text1->text()).remove(kAnyStamp).remove(u'\n');
        return stamps ? text.remove(u' ') : text;
    };
    QTRY_COMPARE(content(), stamps ? QString(shown).remove(u' ') : shown);
}

// Clearing the area in the middle of a frame: what comes next of it starts a
// stamped line of its own.
void tst_ReceiveView::clearedMidFrame() {
    RealWindow w;
    QVERIFY(w.exposed);
    click(w.Option2);
    w.actions.timestampsAction()->trigger();
    QVERIFY(m_pty->write("ab"_ba));
    QTRY_VERIFY(w.Text1->text().endsWith(u"] ab"_s));
    click(control<QPushButton>(w.window, "Command4"));
    QCOMPARE(w.Text1->text(), QString());
    QVERIFY(m_pty->write("cd"_ba));
    QTRY_VERIFY(w.Text1->text().endsWith(u"cd"_s));
    QVERIFY2(kStamp.match(w.Text1->text()).hasMatch(), qPrintable(w.Text1->text()));
    QCOMPARE(QString(w.Text1->text()).remove(kStamp), u"cd"_s);
}

void tst_ReceiveView::stampedFrames_data() {
    QTest::addColumn<bool>("hex");
    QTest::addColumn<int>("gapMs");
    QTest::newRow("text 50 ms apart") << false << 50;
    QTest::newRow("text 2 ms apart") << false << 2;
    QTest::newRow("hex 50 ms apart") << true << 50;
    QTest::newRow("hex 2 ms apart") << true << 2;
}

// Each frame starts a line with its stamp; the frame's own line break is
// kept, and one is added where a frame did not end one.
void tst_ReceiveView::stampedFrames() {
    QFETCH(bool, hex);
    QFETCH(int, gapMs);
    RealWindow w;
    QVERIFY(w.exposed);
    if (!hex)
        click(w.Option2);
    w.actions.timestampsAction()->trigger();
    QVERIFY(w.actions.timestampsAction()->isChecked());

    // "ab\r\n" ends its line, "cd" does not, "ef" comes last.
    for (const QByteArray &part : {"ab\r\n"_ba, "cd"_ba, "ef"_ba}) {
        QVERIFY(m_pty->write(part));
        QTest::qWait(gapMs); // the pause between writes is what is tested
    }
    const QString body = hex ? u"6162 0D0A 6364 6566"_s : u"ab\r\ncdef"_s;
    const auto content = [&] {
        QString text = w.Text1->text();
        text.remove(kAnyStamp).remove(u'\n');
        return hex ? text.remove(u' ') : text;
    };
    QTRY_COMPARE(content(), QString(body).remove(u'\n').remove(u' '));
    const QString text = w.Text1->text();
    QCOMPARE(text.count(kAnyStamp), qsizetype(w.frames));
    QVERIFY2(kStamp.match(text).hasMatch(), qPrintable(text));
    // A stamp is never inside a line.
    for (const QString &line : lines(w.Text1))
        QVERIFY2(line.lastIndexOf(kAnyStamp) <= 0, qPrintable(text));
    if (gapMs == 50) {
        const QStringList got = lines(w.Text1);
        QCOMPARE(got.size(), 3);
        QCOMPARE(QString(got[0]).remove(kStamp), hex ? u"61 62 0D 0A"_s : u"ab\r"_s);
        QCOMPARE(QString(got[1]).remove(kStamp), hex ? u"63 64"_s : u"cd"_s);
        QCOMPARE(QString(got[2]).remove(kStamp), hex ? u"65 66"_s : u"ef"_s);
    }
}

void tst_ReceiveView::sentData_data() {
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("stamps");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text") << false << false << u"TX ping\nRX pong\r\n"_s;
    QTest::newRow("hex") << true << false << u"TX 70 69 6E 67\nRX 70 6F 6E 67 0D 0A"_s;
    QTest::newRow("text stamped") << false << true << u"TX ping\nRX pong\r\n"_s;
}

// A send shows on a line of its own, then the reply carries RX.
void tst_ReceiveView::sentData() {
    QFETCH(bool, hex);
    QFETCH(bool, stamps);
    QFETCH(QString, expected);
    RealWindow w;
    QVERIFY(w.exposed);
    if (!hex)
        click(w.Option2);
    w.actions.showSentAction()->trigger();
    if (stamps)
        w.actions.timestampsAction()->trigger();
    click(w.Option4);
    w.Text2->setText(u"ping"_s);
    click(w.Command2);
    QCOMPARE(m_pty->readWhileRunning(4, 10s), "ping"_ba);
    QTRY_VERIFY(w.Text1->text().contains(u"TX "_s));
    QVERIFY(m_pty->write("pong\r\n"_ba));
    QTRY_VERIFY(w.Text1->text().contains(u"RX "_s) && w.reads > 0 &&
                QString(w.Text1->text()).remove(kStamp).contains(expected.right(4)));
    QString shown;
    for (const QString &line : lines(w.Text1)) {
        if (stamps)
            QVERIFY2(kStamp.match(line).hasMatch() || line.isEmpty(), qPrintable(line));
        shown += QString(line).remove(kStamp) + u'\n';
    }
    shown.chop(1);
    QTRY_COMPARE(shown, expected);
}

// A send that ends inside a character shows it as U+FFFD, in the text display.
void tst_ReceiveView::sentUnfinishedCharacter() {
    RealWindow w;
    QVERIFY(w.exposed);
    click(w.Option2);
    w.actions.showSentAction()->trigger();
    click(control<QRadioButton>(w.window, "Option3")); // hex send
    w.Text2->setText(u"41 E4"_s);
    click(w.Command2);
    QCOMPARE(m_pty->readWhileRunning(2, 10s), QByteArray::fromHex("41e4"));
    QTRY_COMPARE(w.Text1->text(), u"TX A\uFFFD"_s);
}

namespace {
// One row of find_data; what is not named is empty.
struct FindCase {
    QString typed{};
    bool caseSensitive = false;
    bool backward = false;
    int caret = 0;
    int foundAt = 0; // -1: not found
    QString status{};
};

void addFindRow(const char *name, const FindCase &c) {
    QTest::newRow(name) << c.typed << c.caseSensitive << c.backward << c.caret << c.foundAt
                        << c.status;
}
} // namespace

void tst_ReceiveView::find_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("foundAt"); // -1: not found
    QTest::addColumn<QString>("status");
    const QString wrapForward = ReceiveFindBar::wrappedForwardText();
    const QString wrapBack = ReceiveFindBar::wrappedBackwardText();
    // The area: "Alpha beta ALPHA gamma alpha" after edits, see find().
    addFindRow(
        "alpha next from 0",
        {.typed = u"alpha"_s, .caseSensitive = false, .backward = false, .caret = 0, .foundAt = 0});
    addFindRow("alpha next from 1", {.typed = u"alpha"_s,
                                     .caseSensitive = false,
                                     .backward = false,
                                     .caret = 1,
                                     .foundAt = 11});
    addFindRow(
        "alpha case next from 1",
        {.typed = u"alpha"_s, .caseSensitive = true, .backward = false, .caret = 1, .foundAt = 23});
    addFindRow("alpha next from 24 wraps", {.typed = u"alpha"_s,
                                            .caseSensitive = false,
                                            .backward = false,
                                            .caret = 24,
                                            .foundAt = 0,
                                            .status = wrapForward});
    addFindRow("alpha previous from 23", {.typed = u"alpha"_s,
                                          .caseSensitive = false,
                                          .backward = true,
                                          .caret = 23,
                                          .foundAt = 11});
    addFindRow("alpha previous from 0 wraps", {.typed = u"alpha"_s,
                                               .caseSensitive = false,
                                               .backward = true,
                                               .caret = 0,
                                               .foundAt = 23,
                                               .status = wrapBack});
    addFindRow("delta not found", {.typed = u"delta"_s,
                                   .caseSensitive = false,
                                   .backward = false,
                                   .caret = 5,
                                   .foundAt = -1,
                                   .status = ReceiveFindBar::notFoundText()});
    addFindRow("typed then removed not found", {.typed = u"xyz"_s,
                                                .caseSensitive = false,
                                                .backward = false,
                                                .caret = 0,
                                                .foundAt = -1,
                                                .status = ReceiveFindBar::notFoundText()});
}

void tst_ReceiveView::find() {
    QFETCH(QString, typed);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, backward);
    QFETCH(int, caret);
    QFETCH(int, foundAt);
    QFETCH(QString, status);
    RealWindow w;
    QVERIFY(w.exposed);
    // A store with edits: appended, an inner part replaced, typing.
    w.Text1->append(u"Alpha beta xyz gamma"_s);
    w.Text1->replace(11, 14, u"ALPHA"_s);
    w.Text1->setCursorPosition(w.Text1->size());
    w.Text1->setFocus();
    QTest::keyClicks(w.Text1, u" alpha"_s);
    QCOMPARE(w.Text1->text(), u"Alpha beta ALPHA gamma alpha"_s);

    w.Text1->setCursorPosition(caret);
    w.Text1->findChild<QAction *>(u"find"_s)->trigger();
    QVERIFY(w.bar.isVisible());
    QVERIFY(w.bar.field()->hasFocus());
    w.bar.field()->setText(typed);
    w.bar.caseBox()->setChecked(caseSensitive);
    if (backward)
        w.bar.findPrevious();
    else
        w.bar.findNext();
    QTRY_VERIFY(!w.bar.isSearching());
    QCOMPARE(w.bar.status()->text(), status);
    if (foundAt < 0) {
        QCOMPARE(w.Text1->hasSelection(), false);
        return;
    }
    QCOMPARE(w.Text1->selectionStart(), qsizetype(foundAt));
    QCOMPARE(w.Text1->selectedText().size(), typed.size());
}

// In the hex display 0d0a finds the pair 0D 0A, not a 0D that ends a pair.
void tst_ReceiveView::findInHex() {
    RealWindow w;
    QVERIFY(w.exposed);
    QVERIFY(m_pty->write(QByteArray::fromHex("100d0a41300d0a")));
    QTRY_COMPARE(w.Text1->text(), u"10 0D 0A 41 30 0D 0A"_s);
    w.Text1->setCursorPosition(0);
    w.Text1->setFocus();
    QTest::keyClick(w.Text1, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w.bar.isVisible());
    QTest::keyClicks(w.bar.field(), u"0d0a"_s);
    QTest::keyClick(w.bar.field(), Qt::Key_Return);
    QTRY_COMPARE(w.Text1->selectedText(), u"0D 0A"_s);
    QCOMPARE(w.Text1->selectionStart(), 3);
    QTest::keyClick(w.bar.field(), Qt::Key_F3);
    QTRY_COMPARE(w.Text1->selectionStart(), 15);
    QTest::keyClick(w.bar.field(), Qt::Key_F3);
    QTRY_COMPARE(w.Text1->selectionStart(), 3);
    QCOMPARE(w.bar.status()->text(), ReceiveFindBar::wrappedForwardText());
    // "D 0" lies across pairs: looked for as typed, it is there.
    w.bar.field()->setText(u"D 0"_s);
    QTest::keyClick(w.bar.field(), Qt::Key_F3, Qt::ShiftModifier);
    QTRY_COMPARE(w.Text1->selectedText(), u"D 0"_s);
}

// Escape closes the bar and gives Text1 the focus, the match still selected,
// so Ctrl+C copies it; F3 in Text1 finds again.
void tst_ReceiveView::findBarKeys() {
    RealWindow w;
    QVERIFY(w.exposed);
    w.Text1->append(u"one two one two"_s);
    w.Text1->setFocus();
    QTest::keyClick(w.Text1, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(w.bar.field(), u"two"_s);
    QTest::keyClick(w.bar.field(), Qt::Key_Return);
    QTRY_COMPARE(w.Text1->selectionStart(), 4);
    QTest::keyClick(w.bar.field(), Qt::Key_Escape);
    QVERIFY(!w.bar.isVisible());
    QTRY_VERIFY(w.Text1->hasFocus());
    QCOMPARE(w.Text1->selectedText(), u"two"_s);
    QTest::keyClick(w.Text1, Qt::Key_F3);
    QTRY_COMPARE(w.Text1->selectionStart(), 12);
    QTest::keyClick(w.bar.field(), Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE(w.Text1->selectionStart(), 4);
}

// A match on the lowest line shown is not left under the bar.
void tst_ReceiveView::matchNotUnderTheBar() {
    RealWindow w;
    QVERIFY(w.exposed);
    for (int i = 0; i < 200; ++i)
        w.Text1->append(u"line %1\n"_s.arg(i));
    w.Text1->append(u"target"_s);
    w.Text1->setCursorPosition(0);
    w.Text1->setFocus();
    QTest::keyClick(w.Text1, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(w.bar.field(), u"target"_s);
    QTest::keyClick(w.bar.field(), Qt::Key_Return);
    QTRY_COMPARE(w.Text1->selectedText(), u"target"_s);
    const QRect match = w.Text1->characterRect(w.Text1->selectionStart());
    QVERIFY(!match.isEmpty());
    QVERIFY(!match.intersects(w.bar.geometry()));
}

// The choices made from the menu are there again at the next start, read
// from Kelvora.conf; --encoding wins for its run and is not written.
void tst_ReceiveView::rememberedAcrossRestart() {
    {
        RealWindow w;
        QVERIFY(!w.actions.timestampsAction()->isChecked());
        QVERIFY(!w.actions.showSentAction()->isChecked());
        QVERIFY(w.actions.utf8Action()->isChecked());
        w.actions.gb18030Action()->trigger();
        w.actions.timestampsAction()->trigger();
        w.actions.showSentAction()->trigger();
    }
    QFile conf(configFilePath());
    QVERIFY(conf.open(QIODevice::ReadOnly));
    const QByteArray written = conf.readAll();
    QVERIFY2(written.contains("[text]\nencoding=GB18030"), written.constData());
    QVERIFY2(written.contains("timestamps=true") && written.contains("showSent=true"),
             written.constData());
    conf.close();
    resetConfigCache();
    {
        RealWindow w;
        QVERIFY(w.actions.gb18030Action()->isChecked());
        QVERIFY(w.actions.timestampsAction()->isChecked());
        QVERIFY(w.actions.showSentAction()->isChecked());
        QCOMPARE(currentTextEncoding(), TextEncoding::Gb18030);
        w.actions.timestampsAction()->trigger();
    }
    resetConfigCache();
    setCommandLineTextEncoding(TextEncoding::Utf8);
    {
        RealWindow w;
        QVERIFY(w.actions.utf8Action()->isChecked());
        QVERIFY(!w.actions.timestampsAction()->isChecked());
        QCOMPARE(currentTextEncoding(), TextEncoding::Utf8);
    }
    QVERIFY(conf.open(QIODevice::ReadOnly));
    QVERIFY(conf.readAll().contains("encoding=GB18030"));
}

// A name the program does not know: UTF-8, and one line on stderr that
// names the file.
void tst_ReceiveView::unknownEncodingInConfig() {
    QFile conf(configFilePath());
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[text]\nencoding=Big5\n");
    conf.close();
    resetConfigCache();
    StderrCapture stderrCapture;
    RealWindow w;
    QVERIFY(w.actions.utf8Action()->isChecked());
    QCOMPARE(currentTextEncoding(), TextEncoding::Utf8);
    // Other lines may come too (a pty has no modem lines): only this one is about the file.
    const QStringList aboutTheFile = stderrCapture.programLines().filter(configFilePath());
    QCOMPARE(aboutTheFile,
             QStringList{u"kelvora: %1: [text] encoding=Big5 is neither UTF-8 nor GB18030; UTF-8 "
                         u"is used"_s.arg(configFilePath())});
}

// A switch that is neither true nor false: its default, said once.
void tst_ReceiveView::unknownTruthValueInConfig() {
    QFile conf(configFilePath());
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[view]\ntimestamps=maybe\n");
    conf.close();
    resetConfigCache();
    StderrCapture stderrCapture;
    {
        RealWindow w;
        QVERIFY(!w.actions.timestampsAction()->isChecked());
    }
    {
        RealWindow again;
        QVERIFY(!again.actions.timestampsAction()->isChecked());
    }
    QCOMPARE(stderrCapture.programLines().filter(configFilePath()),
             QStringList{u"kelvora: %1: [view] timestamps=maybe is neither true nor false; false "
                         u"is used"_s.arg(configFilePath())});
}

// The dump layout's entries: the layout follows the hex display, copies of
// the selected bytes, find from a selection.
void tst_ReceiveView::theDumpEntries() {
    RealWindow w;
    QVERIFY(w.exposed);
    std::unique_ptr<QMenu> menu(w.Text1->createContextMenu());
    const QStringList top = entries(menu.get());
    for (const QString &entry : {u"十六进制样式(&L)"_s, u"复制十六进制(&B)"_s, u"复制字符(&Y)"_s})
        QVERIFY2(top.contains(entry), qPrintable(top.join(u", ")));
    QAction *layout = w.action("hexLayout");
    QVERIFY(layout && layout->menu());
    QCOMPARE(entries(layout->menu()),
             QStringList({u"连续(&C)"_s, u"带偏移和字符(&D)"_s, u"每行 8 字节"_s, u"每行 16 字节"_s,
                          u"每行 32 字节"_s}));
    QVERIFY(w.action("hexLayoutPairs")->isChecked());
    QVERIFY(w.action("dumpWidth16")->isChecked());
    QVERIFY(!w.action("copyHex")->isEnabled());

    QVERIFY(m_pty->write("Kelvora\x01\x02 dump test, two rows"_ba));
    QTRY_COMPARE(w.Text1->size(), 3 * 29 - 1);
    w.action("hexLayoutDump")->trigger();
    QCOMPARE(w.Text1->dumpWidth(), 16);
    QVERIFY(w.action("copyHex")->isEnabled());
    w.Text1->setSelection(0, 3 * 9 - 1);
    w.action("copyHex")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"4B 65 6C 76 6F 72 61 01 02"_s);
    w.action("copyCharacters")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"Kelvora.."_s);
    // Find takes the selected pairs, not the row they are on.
    w.Text1->setSelection(3, 3 * 3 - 1);
    w.Text1->findChild<QAction *>(u"find"_s)->trigger();
    QLineEdit *field = w.window.findBar().field();
    QCOMPARE(field->text(), u"65 6C"_s);
    field->setText(u"dump"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(w.Text1->selectedBytes(), "dump"_ba);
    w.window.findBar().hide();
    // The text display lays the pairs out as they stand.
    w.Option2->click();
    QCOMPARE(w.Text1->dumpWidth(), 0);
    w.Option1->click();
    QCOMPARE(w.Text1->dumpWidth(), 16);
}

// Layouts and widths switched while a flood arrives: the saved rows are the
// reference dump of every byte.
void tst_ReceiveView::switchingDuringAFloodKeepsEveryByte() {
    RealWindow w;
    QVERIFY(w.exposed);
    w.Text1->followAction()->setChecked(true);
    const QByteArray bytes = pseudoRandomBytes(3 << 20, 11);
    const char *choices[] = {"hexLayoutDump", "dumpWidth8",    "hexLayoutPairs",
                             "dumpWidth32",   "hexLayoutDump", "dumpWidth16"};
    const qsizetype part = bytes.size() / 12;
    for (int i = 0; i < 12; ++i) {
        QVERIFY(m_pty->write(bytes.sliced(i * part, i == 11 ? bytes.size() - i * part : part)));
        w.action(choices[i % 6])->trigger();
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.Text1->size(), 3 * bytes.size() - 1, 60000);
    QCOMPARE(w.Text1->dumpWidth(), 16);
    QCOMPARE(saved(w), referenceDump(16, {bytes}));
    w.action("dumpWidth8")->trigger();
    QCOMPARE(saved(w), referenceDump(8, {bytes}));
    w.action("hexLayoutPairs")->trigger();
    QCOMPARE(saved(w), QString::fromLatin1(bytes.toHex(' ').toUpper()));
}

void tst_ReceiveView::dumpRememberedAcrossRestart() {
    {
        RealWindow w;
        w.action("hexLayoutDump")->trigger();
        w.action("dumpWidth32")->trigger();
    }
    QFile conf(configFilePath());
    QVERIFY(conf.open(QIODevice::ReadOnly));
    const QByteArray written = conf.readAll();
    QVERIFY2(written.contains("hexLayout=dump") && written.contains("dumpWidth=32"),
             written.constData());
    resetConfigCache();
    RealWindow w;
    QVERIFY(w.action("hexLayoutDump")->isChecked());
    QVERIFY(w.action("dumpWidth32")->isChecked());
    QCOMPARE(w.Text1->dumpWidth(), 32);
}

// "ABCD" arrives in two reads and lies across the break after byte 7: every
// cell of it is painted, in the pairs and in the characters, and nothing else
// is; the store, the copy and the save stay as they were. The screenshot is
// written to the build folder to be looked at.
void tst_ReceiveView::aHighlightAcrossReadsAndRows() {
    RealWindow w;
    QVERIFY(w.exposed);
    // Rows of 8: a row of 16 is wider than the area.
    w.action("hexLayoutDump")->trigger();
    w.action("dumpWidth8")->trigger();
    w.action("highlightRules")->trigger();
    auto *rules = w.Text1->findChild<HighlightActions *>()->rulesWindow();
    QVERIFY(rules && rules->isVisible());
    click(rules->findChild<QPushButton *>(u"addHighlight"_s));
    rules->table()->item(0, 2)->setText(u"ABCD"_s);
    const QColor color = rules->rules().at(0).color;
    QCOMPARE(rules->rules().at(0).pattern, u"ABCD"_s);

    const QByteArray first = QByteArray(6, '.') + "AB";
    const QByteArray second = "CD" + QByteArray(10, '.');
    QVERIFY(m_pty->write(first));
    QTRY_COMPARE(w.Text1->size(), 3 * 8 - 1);
    QVERIFY(m_pty->write(second));
    QTRY_COMPARE(w.Text1->size(), 3 * 20 - 1);
    w.window.activateWindow();

    const ReceiveLayout &layout = w.Text1->layout();
    const double cell = QFontMetricsF(w.Text1->font()).horizontalAdvance(QLatin1Char('0'));
    auto shade = [&](const QImage &image, int byte, bool chars) {
        const qsizetype digit = 3 * byte;
        const ReceiveLayout::Line row = layout.lineAt(byte < 8 ? 0 : 3 * 8 * (byte / 8));
        const ReceiveLayout::DumpColumns c = layout.dumpColumns(row);
        const QRect r = w.Text1->characterRect(digit);
        const int k = byte % 8;
        const double x = chars ? r.left() + (c.chars + k - c.pairColumn(k)) * cell : r.left();
        return image.pixelColor(int(x + 1), r.top() + 1);
    };
    QImage image;
    QTRY_VERIFY((image = w.Text1->grab().toImage(), shade(image, 6, false) == color));
    image.save(QStringLiteral(KELVORA_TEST_OUTPUT "/dump-highlight.png"));
    for (int byte : {6, 7, 8, 9}) {
        QCOMPARE(shade(image, byte, false), color);
        QCOMPARE(shade(image, byte, true), color);
    }
    for (int byte : {5, 10}) {
        QVERIFY(shade(image, byte, false) != color);
        QVERIFY(shade(image, byte, true) != color);
    }
    QCOMPARE(w.Text1->text(), QString::fromLatin1((first + second).toHex(' ').toUpper()));
    QCOMPARE(saved(w), referenceDump(8, {first + second}));
    QFile conf(configFilePath());
    QVERIFY(conf.open(QIODevice::ReadOnly));
    QVERIFY(conf.readAll().contains(R"(\"pattern\":\"ABCD\")"));
}

QTEST_MAIN(tst_ReceiveView)
#include "tst_receiveview.moc"
