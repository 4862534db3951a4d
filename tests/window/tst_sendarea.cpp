// The send area Text2 in the real window: a paste past its bound is refused
// at once with a message that points to sending a file, and the window stays
// responsive; Up and Down step through the texts sent by hand, also after a
// restart.

#include "EventLoopProbe.h"
#include "MessageBoxCatcher.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "comm/ConfigFile.h"
#include "receive/ReceiveArea.h"
#include "receive/ReceiveSelectionMimeData.h"
#include "transmit/SendAreaLimit.h"
#include "window/PasteRefusalText.h"
#include "window/frmmain.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Sets up the real window on a FakeSerialControl, shown and with the focus in Text2, so that the
// tests can work it with key presses and button clicks. The paste tests fill the clipboard, press
// Ctrl+V and compare the text length and the caught messages. The history test sends texts through
// the button and steps through them with the arrow keys, then does so in a second window within
// the same environment. Each test makes its AreaWindow only after init has set up that
// environment.
struct AreaWindow {
    AreaWindow() {
        window.Form_Load();
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
        Text2->setFocus();
    }
    void sendByHand(const QString &text) {
        Text2->setText(text);
        click(control<QPushButton>(window, "Command2"));
    }
    // Members are built in the order declared: the window takes comm, and Text2 is looked up in
    // the window, so neither may move up.
    FakeSerialControl *comm = new FakeSerialControl;
    frmmain window{comm};
    MessageBoxCatcher catcher;
    QLineEdit *Text2 = control<QLineEdit>(window, "Text2");
    // Kept for the tests to check, as a QVERIFY in the constructor would leave only the
    // constructor.
    bool exposed = false;
};
} // namespace

class tst_SendArea : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void paste_data();
    void paste();
    void receiveAreaCopyPastes_data();
    void receiveAreaCopyPastes();
    void historyStepsAndOutlivesTheWindow();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void tst_SendArea::init() {
    m_env = std::make_unique<TestEnvironment>();
}

void tst_SendArea::paste_data() {
    QTest::addColumn<qsizetype>("chars");
    QTest::addColumn<bool>("taken");
    QTest::newRow("10 MB") << qsizetype(10 * 1000 * 1000) << false;
    // The smallest size refused, one character past the bound of 131072.
    QTest::newRow("131073 characters") << qsizetype(SendAreaLimit::kMaxChars + 1) << false;
    QTest::newRow("100000 characters") << qsizetype(100000) << true;
}

void tst_SendArea::paste() {
    QFETCH(qsizetype, chars);
    QFETCH(bool, taken);
    AreaWindow a;
    QVERIFY(a.exposed);
    a.Text2->setText(u"AT"_s);
    // With AT selected, a paste that is taken replaces it, while a refused one must leave it as it
    // was.
    a.Text2->selectAll();
    QApplication::clipboard()->setText(QString(chars, u'x'));

    EventLoopProbe probe;
    QTest::keyClick(a.Text2, Qt::Key_V, Qt::ControlModifier);
    // End drops the selection, so the z is appended and does not overwrite AT after a refusal.
    QTest::keyClick(a.Text2, Qt::Key_End);
    QTest::keyClick(a.Text2, Qt::Key_Z);
    // Neither the paste nor the key after it held the window up.
    QVERIFY2(probe.longestMs() < 100, qPrintable(u"%1 ms"_s.arg(probe.longestMs())));

    if (taken) {
        // The pasted text has replaced AT and the z follows: 100000 characters become 100001.
        QCOMPARE(a.Text2->text().size(), chars + 1);
        QCOMPARE(a.catcher.texts(), QStringList());
    } else {
        QCOMPARE(a.Text2->text(), u"ATz"_s);
        QCOMPARE(a.catcher.texts(), QStringList{sendAreaRefusalText(chars)});
        // The message must name the menu entry for sending a file.
        QVERIFY(a.catcher.texts().constFirst().contains(u"“发送文件(F)…”"_s));
    }
}

// A copy of the receive area is refused by its length: its characters are
// never produced for a paste that does not take them.
void tst_SendArea::receiveAreaCopyPastes_data() {
    QTest::addColumn<QString>("into");
    QTest::addColumn<qsizetype>("chars");
    QTest::addColumn<bool>("taken");
    QTest::newRow("send area, 20 MB") << u"Text2"_s << qsizetype(20 * 1000 * 1000) << false;
    QTest::newRow("send area, 1000 characters") << u"Text2"_s << qsizetype(1000) << true;
    QTest::newRow("receive area, 20 MB") << u"Text1"_s << qsizetype(20 * 1000 * 1000) << false;
    QTest::newRow("receive area, 131073 characters")
        << u"Text1"_s << qsizetype(SendAreaLimit::kMaxChars + 1) << false;
    QTest::newRow("receive area, 1000 characters") << u"Text1"_s << qsizetype(1000) << true;
}

void tst_SendArea::receiveAreaCopyPastes() {
    QFETCH(QString, into);
    QFETCH(qsizetype, chars);
    QFETCH(bool, taken);
    AreaWindow a;
    QVERIFY(a.exposed);
    auto *Text1 = control<ReceiveArea>(a.window, "Text1");
    Text1->appendLatin1(QByteArray(chars, 'r'));
    Text1->selectAll();
    Text1->copy();
    // The cast gives null for any other kind of clipboard data. The object is kept because it
    // counts the characters it has produced.
    const auto *copy =
        qobject_cast<const ReceiveSelectionMimeData *>(QApplication::clipboard()->mimeData());
    QVERIFY(copy);
    // Leaves no selection that the paste could replace, so a taken paste of 1000 characters makes
    // 2000.
    Text1->setCursorPosition(0);

    // The cast gives both branches one type, which the conditional operator needs.
    QWidget *target = into == u"Text1"_s ? static_cast<QWidget *>(Text1) : a.Text2;
    target->setFocus();
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    const qsizetype after = into == u"Text1"_s ? Text1->size() : a.Text2->text().size();
    if (taken) {
        QCOMPARE(after, into == u"Text1"_s ? 2 * chars : chars);
        QCOMPARE(a.catcher.texts(), QStringList());
    } else {
        // A refusal leaves the receive area at its own length and the send area empty, as it
        // began.
        QCOMPARE(after, into == u"Text1"_s ? chars : 0);
        QCOMPARE(a.catcher.texts(),
                 QStringList{into == u"Text1"_s
                                 ? receiveAreaRefusalText(chars, SendAreaLimit::kMaxChars)
                                 : sendAreaRefusalText(chars)});
        QVERIFY2(a.catcher.texts().constFirst().contains(QString::number(chars)),
                 qPrintable(a.catcher.texts().constFirst()));
        QCOMPARE(copy->producedCharacters(), 0);
    }
}

void tst_SendArea::historyStepsAndOutlivesTheWindow() {
    {
        // The block destroys the first window before the second is made, so the second can know
        // the texts only from the file.
        AreaWindow a;
        click(control<QRadioButton>(a.window, "Option4"));
        a.sendByHand(u"AT"_s);
        a.sendByHand(u"ATI"_s);
        a.sendByHand(u"AT"_s); // once in the list, now the newest
        a.sendByHand(u"AT+GMR"_s);
        a.Text2->clear();
        // Typed but never sent: this draft must come back when Down goes past the newest text.
        QTest::keyClicks(a.Text2, u"AT+C"_s);

        QStringList seen;
        // The list is AT+GMR, AT, ATI from newest to oldest. Three Ups reach ATI and the fourth
        // stays there; Down then gives AT, AT+GMR and the draft AT+C, where the last Down stays.
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down,
                            Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}) {
            QTest::keyClick(a.Text2, key);
            seen.append(a.Text2->text());
        }
        QCOMPARE(seen, (QStringList{u"AT+GMR"_s, u"AT"_s, u"ATI"_s, u"ATI"_s, u"AT"_s, u"AT+GMR"_s,
                                    u"AT+C"_s, u"AT+C"_s}));
    }
    // A new run reads the history file from the configuration folder.
    QVERIFY(QFile::exists(QDir(m_env->configFolder()).filePath(u"Kelvora-history.json"_s)));
    AreaWindow again;
    // The new window starts with no place in the list, so the first Up gives the newest text.
    QTest::keyClick(again.Text2, Qt::Key_Up);
    QCOMPARE(again.Text2->text(), u"AT+GMR"_s);
    QTest::keyClick(again.Text2, Qt::Key_Up);
    QCOMPARE(again.Text2->text(), u"AT"_s);
}

QTEST_MAIN(tst_SendArea)
#include "tst_sendarea.moc"
