// The line end of text sends through the real window and serial control on a
// pseudo-terminal: chosen in Text2's menu, added after the text in text mode,
// manual and automatic, never in hex mode; remembered in Kelvora.conf when
// chosen from the menu, not when set for one run.

#include "MessageBoxCatcher.h"
#include "PtyPair.h"
#include "StderrCapture.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "comm/ConfigFile.h"
#include "comm/ConfigKeys.h"
#include "comm/MSComm.h"
#include "comm/TextEncoding.h"
#include "transmit/LineEnd.h"
#include "window/SendActions.h"
#include "window/frmmain.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(LineEnd)

class tst_LineEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void sends_data();
    void sends();
    void followsTheEncodedText();
    void menuAfterTheStandardEntries();
    void menuChoiceIsRemembered();
    void oneRunLeavesTheFileAlone();
    void unknownValueIsNone();
    void theKeyTakesTheLineEndsNames();

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PtyPair> m_pty;
};

// COM1 leads to the pseudo-terminal before a test makes its window, because Form_Load opens the
// port. The test then plays the device at the other end.
void tst_LineEnd::init() {
    m_env = std::make_unique<TestEnvironment>();
    m_pty = std::make_unique<PtyPair>();
    m_env->pointCom(1, m_pty->slavePath());
}

// In the reverse order of init; the windows are locals of the tests and gone by now.
void tst_LineEnd::cleanup() {
    m_pty.reset();
    m_env.reset();
}

// Each row is one send. The bytes expected are the encoded text plus the line end in text mode,
// and just the bytes typed in hex mode: 41 54 gives the two bytes AT whatever entry is chosen.
void tst_LineEnd::sends_data() {
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("entry"); // the menu entry's object name
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("line"); // what the device gets
    QTest::newRow("text AT, CR LF") << false << u"lineEndCrLf"_s << false << u"AT"_s << "AT\r\n"_ba;
    QTest::newRow("text AT, CR") << false << u"lineEndCr"_s << false << u"AT"_s << "AT\r"_ba;
    QTest::newRow("text 你好, LF")
        << false << u"lineEndLf"_s << false << u"你好"_s << "\xE4\xBD\xA0\xE5\xA5\xBD\n"_ba;
    QTest::newRow("text AT, none") << false << u"lineEndNone"_s << false << u"AT"_s << "AT"_ba;
    // An empty text still sends its line end: two bytes and nothing before them.
    QTest::newRow("text (empty), CR LF")
        << false << u"lineEndCrLf"_s << false << u""_s << "\r\n"_ba;
    QTest::newRow("hex 41 54, CR LF") << true << u"lineEndCrLf"_s << false << u"41 54"_s << "AT"_ba;
    // Two periods' worth, eight bytes, to show that the line end follows each automatic send and
    // not just the first.
    QTest::newRow("auto text AT, CR LF")
        << false << u"lineEndCrLf"_s << true << u"AT"_s << "AT\r\nAT\r\n"_ba;
    QTest::newRow("auto hex 41 54, LF")
        << true << u"lineEndLf"_s << true << u"41 54"_s << "ATAT"_ba;
}

void tst_LineEnd::sends() {
    QFETCH(bool, hex);
    QFETCH(QString, entry);
    QFETCH(bool, automatic);
    QFETCH(QString, text);
    QFETCH(QByteArray, line);

    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QVERIFY(w.comm().PortOpen());
    // The entries are actions that exist without the menu being open, so they can be found by
    // object name and triggered directly.
    w.findChild<QAction *>(entry)->trigger();
    click(control<QRadioButton>(w, hex ? "Option3" : "Option4"));
    control<QLineEdit>(w, "Text2")->setText(text);
    if (automatic) {
        // Set before the box is ticked: as the box's own caption says, a changed period counts
        // once it is ticked again.
        control<QLineEdit>(w, "Text3")->setText(u"50"_s);
        click(control<QCheckBox>(w, "Check1"));
    } else {
        click(control<QPushButton>(w, "Command2"));
    }
    // For the automatic rows this is the start of an endless stream, so no more than the expected
    // length is read and compared.
    QCOMPARE(m_pty->readWhileRunning(line.size(), 10s), line);
    // After a manual send nothing more may follow, which would show a line end added twice or
    // added in hex mode. An automatic send does not go quiet, so it is left out.
    if (!automatic)
        QCOMPARE(m_pty->readUntilQuiet(100ms, 1s), QByteArray());
    QCOMPARE(catcher.texts(), QStringList());
}

// In GB18030 the two characters take two bytes each, so with CR LF six bytes arrive. In UTF-8 the
// characters alone would fill those six, and the comparison would show it.
void tst_LineEnd::followsTheEncodedText() {
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    setCurrentTextEncoding(TextEncoding::Gb18030);
    // The encoding is shared by the whole program. The guard also puts it back when a failed check
    // leaves the function early.
    const auto utf8Again = qScopeGuard([] { setCurrentTextEncoding(TextEncoding::Utf8); });
    w.findChild<QAction *>(u"lineEndCrLf"_s)->trigger();
    click(control<QRadioButton>(w, "Option4"));
    control<QLineEdit>(w, "Text2")->setText(u"你好"_s);
    click(control<QPushButton>(w, "Command2"));
    QCOMPARE(m_pty->readWhileRunning(6, 10s).toHex(' '), "c4 e3 ba c3 0d 0a"_ba);
}

void tst_LineEnd::menuAfterTheStandardEntries() {
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    auto *text2 = control<QLineEdit>(w, "Text2");
    // Read while the menu is up; it goes away when closed.
    QStringList texts;
    QStringList ends;
    // Queued before the menu is asked for, so that it runs from the event loop once the menu is
    // up, even if opening the menu does not return until it closes.
    QTimer::singleShot(0, &w, [&] {
        QMenu *shown = w.findChild<QMenu *>(u"sendAreaMenu"_s);
        // texts then stays empty, and the wait below fails after its timeout.
        if (!shown)
            return;
        const QList<QAction *> actions = shown->actions();
        for (QAction *action : actions) {
            texts.append(action->isSeparator() ? u"|"_s : action->text());
            // The submenu is flattened too, with a star behind the checked entry.
            if (action->menu() && action->text() == u"追加行尾(&E)"_s) {
                const QList<QAction *> endActions = action->menu()->actions();
                for (QAction *end : endActions)
                    ends.append(end->text() + (end->isChecked() ? u" *"_s : u""_s));
            }
        }
        shown->close();
    });
    Q_EMIT text2->customContextMenuRequested(QPoint(5, 5));
    QTRY_VERIFY(!texts.isEmpty());

    // The standard entries first (undo, ..., select all), then ours; the
    // entries of other features may follow after a separator.
    const qsizetype ours = texts.indexOf(u"追加行尾(&E)"_s);
    // More than five entries must come before ours. A missing entry gives -1 and fails here,
    // before the number is used as an index.
    QVERIFY2(ours > 5, qPrintable(texts.join(u", "_s)));
    QCOMPARE(texts.mid(ours - 1, 4),
             (QStringList{u"|"_s, u"追加行尾(&E)"_s, u"发送文件(&F)…"_s, u"逐行发送文件(&D)…"_s}));
    // Either the menu ends after our three entries or a separator follows. With ours at 8 that
    // means 11 entries, or a separator at index 11.
    QVERIFY(texts.size() == ours + 3 || texts.at(ours + 3) == u"|"_s);
    // Nothing is stored in a fresh environment, so the star is on 无(&N).
    QCOMPARE(ends, (QStringList{u"无(&N) *"_s, u"CR(&C)"_s, u"LF(&L)"_s, u"CR LF(&R)"_s}));
}

// The first window is destroyed at the end of its block. The second therefore has only the file to
// take the choice from, and must show it in the menu and use it in a send.
void tst_LineEnd::menuChoiceIsRemembered() {
    {
        frmmain w(new MSComm);
        MessageBoxCatcher catcher;
        w.Form_Load();
        w.findChild<QAction *>(u"lineEndCr"_s)->trigger();
    }
    QSettings file(configFilePath(), QSettings::IniFormat);
    // Stored under its name and not as a number.
    QCOMPARE(file.value(u"send/lineEnd"_s).toString(), u"cr"_s);

    frmmain again(new MSComm);
    MessageBoxCatcher catcher;
    again.Form_Load();
    QVERIFY(again.findChild<QAction *>(u"lineEndCr"_s)->isChecked());
    click(control<QRadioButton>(again, "Option4"));
    control<QLineEdit>(again, "Text2")->setText(u"ATZ"_s);
    click(control<QPushButton>(again, "Command2"));
    QCOMPARE(m_pty->readWhileRunning(4, 10s), "ATZ\r"_ba);
}

void tst_LineEnd::oneRunLeavesTheFileAlone() {
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    // As --line-end lf does it.
    w.sendActions().setLineEnd(LineEnd::Lf, false);
    QVERIFY(w.findChild<QAction *>(u"lineEndLf"_s)->isChecked());
    // The file does not exist at all, so loading the window has not written one either.
    QVERIFY(!QFile::exists(configFilePath()));
    click(control<QRadioButton>(w, "Option4"));
    control<QLineEdit>(w, "Text2")->setText(u"AT"_s);
    click(control<QPushButton>(w, "Command2"));
    QCOMPARE(m_pty->readWhileRunning(3, 10s), "AT\n"_ba);
}

// The value is in the file and the capture is running before the window is made, because the
// constructor reads the setting; Form_Load is not needed for this test.
void tst_LineEnd::unknownValueIsNone() {
    QVERIFY(setConfigValue(u"send/lineEnd"_s, u"CRLF2"_s));
    StderrCapture errors;
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    QVERIFY(w.findChild<QAction *>(u"lineEndNone"_s)->isChecked());
    // Exactly one line, naming the file, the value found, the names allowed and what is used
    // instead.
    QCOMPARE(errors.programLines(),
             QStringList{u"kelvora: %1: [send] lineEnd=CRLF2 is not one of "
                         u"none|cr|lf|crlf; none is used"_s.arg(configFilePath())});
}

// The names are listed both for the configuration key and for the line ends. A name added to one
// list alone fails here, and so does a different order.
void tst_LineEnd::theKeyTakesTheLineEndsNames() {
    QCOMPARE(ConfigKeys::sendLineEnd.allowedValues(), lineEndNames());
}

QTEST_MAIN(tst_LineEnd)
#include "tst_lineend.moc"
