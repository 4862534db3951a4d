// The real window with the real serial control over a pseudo-terminal standing
// in for COM1; the test plays the device on the master side. What only this
// pairing shows: bytes that arrive while a message box is open wait in the
// real control and are shown whole once it closes, also when the device hangs
// up meanwhile. The receive path on a pty itself is tst_receiveport's.

#include "MessageBoxCatcher.h"
#include "PseudoRandomBytes.h"
#include "PtyPair.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "comm/MSComm.h"
#include "receive/ReceiveArea.h"
#include "window/CaptureActions.h"
#include "window/frmmain.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QString kRangeMessage = u"自动发送周期须在0到32767毫秒之间！"_s;

QString hexPairs(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// The window after start-up on the pty, shown.
struct RealWindow {
    RealWindow() {
        window.Form_Load();
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
    }

    frmmain window{new MSComm};
    MessageBoxCatcher catcher;
    ReceiveArea *Text1 = control<ReceiveArea>(window, "Text1");
    QCheckBox *Check1 = control<QCheckBox>(window, "Check1");
    QLineEdit *Text3 = control<QLineEdit>(window, "Text3");
    QRadioButton *Option1 = control<QRadioButton>(window, "Option1");
    QRadioButton *Option2 = control<QRadioButton>(window, "Option2");
    bool exposed = false;
};

} // namespace

class tst_RealReceive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void heldWhileMessageOpen();
    void heldThroughHangUp();
    void floodsEditedCopiedAndSaved();

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PtyPair> m_pty;
};

void tst_RealReceive::init() {
    m_env = std::make_unique<TestEnvironment>();
    m_pty = std::make_unique<PtyPair>();
    m_env->pointCom(1, m_pty->slavePath());
}

void tst_RealReceive::cleanup() {
    m_env.reset();
    m_pty.reset();
}

// A refused period brings up a box while the port stays open; what arrives
// meanwhile waits in the control and is shown whole once the box is closed.
void tst_RealReceive::heldWhileMessageOpen() {
    RealWindow w;
    QVERIFY(w.exposed);
    QVERIFY(m_pty->write("\x01"_ba));
    QTRY_COMPARE(w.Text1->text(), u" 01"_s);

    const QByteArray burst = pseudoRandomBytes(1000); // fits the pty whole: the UI thread writes it
    bool arrived = false;
    bool changed = true;
    w.catcher.whileOpen = [&](const CaughtMessage &) {
        arrived = m_pty->write(burst) &&
                  QTest::qWaitFor([&] { return w.window.comm().InBufferCount() == burst.size(); });
        // Let everything pending run; the area must not move.
        changed = QTest::qWaitFor([&] { return w.Text1->text() != u" 01"_s; }, 300);
    };
    w.Text3->setText(u"-1"_s);
    click(w.Check1);

    QCOMPARE(w.catcher.texts(), QStringList{kRangeMessage});
    QVERIFY2(arrived, "the burst did not reach the control");
    QVERIFY(!changed);
    QTRY_COMPARE(w.Text1->text(), u"01 "_s + QString::fromLatin1(burst.toHex(' ').toUpper()));
    QCOMPARE(w.window.comm().InBufferCount(), 0);
    QCOMPARE(displayState(w.window), u"open"_s);
}

// Bytes that came while a box was open are shown, also when the device goes
// away before the box is closed.
void tst_RealReceive::heldThroughHangUp() {
    // Through a link that goes with the device: once hung up, the kernel hands
    // the pty's number to the next pty made.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(u"device"_s);
    QVERIFY(QFile::link(m_pty->slavePath(), link));
    m_env->pointCom(1, link);

    RealWindow w;
    QVERIFY(w.exposed);
    StderrCapture errors;
    bool arrived = false;
    bool lost = false;
    QString shownAtLossMessage;
    w.catcher.whileOpen = [&](const CaughtMessage &m) {
        if (m.text != kRangeMessage) {
            shownAtLossMessage = w.Text1->text();
            return;
        }
        arrived = m_pty->write("\x01\x02\x03"_ba) &&
                  QTest::qWaitFor([&] { return w.window.comm().InBufferCount() == 3; });
        m_pty->hangUp();
        lost = QTest::qWaitFor([&] { return !w.window.comm().PortOpen(); });
    };
    w.Text3->setText(u"-1"_s);
    click(w.Check1);

    QVERIFY2(arrived, "the bytes did not reach the control");
    QVERIFY2(lost, "the hang-up was not noticed");
    QTRY_COMPARE(w.catcher.texts(), (QStringList{kRangeMessage, u"串口已断开！"_s}));
    // Shown before the loss is told: it came first.
    QCOMPARE(shownAtLossMessage, u"01 02 03"_s);
    QCOMPARE(w.Text1->text(), u"01 02 03"_s);
    QCOMPARE(displayState(w.window), u"closed"_s);
    QCOMPARE(w.window.comm().InBufferCount(), 0);
    QCOMPARE(errors.programLines().size(), 1);
}

// Floods in hex, text and hex again, an edit in the middle of the hex bytes,
// select all and copy, and a save: every character as the plain rule gives it.
// Then following new data keeps the end of a further flood in view.
void tst_RealReceive::floodsEditedCopiedAndSaved() {
    RealWindow w;
    QVERIFY(w.exposed);
    const QByteArray first = pseudoRandomBytes(1 << 20);
    QVERIFY(m_pty->writeWhileRunning(first, std::chrono::seconds(120)));
    QString model = hexPairs(first);
    QTRY_COMPARE_WITH_TIMEOUT(w.Text1->size(), model.size(), 60000);

    click(w.Option2);
    QByteArray lines;
    for (int i = 0; lines.size() < 300 * 1000; ++i)
        lines += "line " + QByteArray::number(i) + " of the text flood\r\n";
    QVERIFY(m_pty->writeWhileRunning(lines, std::chrono::seconds(120)));
    model += QString::fromLatin1(lines);
    QTRY_COMPARE_WITH_TIMEOUT(w.Text1->size(), model.size(), 60000);

    click(w.Option1);
    const QByteArray second = pseudoRandomBytes(1 << 19);
    QVERIFY(m_pty->writeWhileRunning(second, std::chrono::seconds(120)));
    model += u' ' + hexPairs(second);
    QTRY_COMPARE_WITH_TIMEOUT(w.Text1->size(), model.size(), 60000);
    QCOMPARE(w.Text1->text(0, 300), model.first(300));

    // Typed over the middle of a pair and the blank after it.
    const qsizetype at = 3 * 1000 + 1;
    w.Text1->setFocus();
    w.Text1->setSelection(at, at + 3);
    QTest::keyClicks(w.Text1, u"zz"_s);
    model.replace(at, 3, u"zz"_s);
    QCOMPARE(w.Text1->size(), model.size());

    w.Text1->selectAll();
    w.Text1->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), model);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"area.txt"_s);
    w.window.captureActions().saveReceiveAreaTo(path);
    QTRY_VERIFY_WITH_TIMEOUT(!w.window.captureActions().isSaving(), 60000);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll() == model.toUtf8());

    w.Text1->followAction()->setChecked(true);
    const QByteArray third = pseudoRandomBytes(1 << 19);
    QVERIFY(m_pty->writeWhileRunning(third, std::chrono::seconds(120)));
    model += u' ' + hexPairs(third);
    QTRY_COMPARE_WITH_TIMEOUT(w.Text1->size(), model.size(), 60000);
    QCOMPARE(w.Text1->lastVisiblePosition(), w.Text1->size());
    QVERIFY(!w.Text1->characterRect(w.Text1->size()).isNull());
    QCOMPARE(w.Text1->text(w.Text1->size() - 300, 300), model.last(300));
}

QTEST_MAIN(tst_RealReceive)
#include "tst_realreceive.moc"
