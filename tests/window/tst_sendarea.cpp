// The send area Text2 in the real window: a paste past its bound is refused
// at once with a message that points to sending a file, and the window stays
// responsive; Up and Down step through the texts sent by hand, also after a
// restart.

#include "MessageBoxCatcher.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "comm/ConfigFile.h"
#include "transmit/SendAreaLimit.h"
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
// The longest the event loop went without turning while it was watched.
class EventLoopProbe : public QObject {
public:
    EventLoopProbe() {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longestMs = std::max(m_longestMs, m_since.elapsed());
            m_since.start();
        });
        m_since.start();
        m_timer.start();
    }
    qint64 longestMs() const { return std::max(m_longestMs, m_since.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longestMs = 0;
};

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
    FakeSerialControl *comm = new FakeSerialControl;
    frmmain window{comm};
    MessageBoxCatcher catcher;
    QLineEdit *Text2 = control<QLineEdit>(window, "Text2");
    bool exposed = false;
};
} // namespace

class tst_SendArea : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void paste_data();
    void paste();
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
    QTest::newRow("131073 characters") << qsizetype(SendAreaLimit::kMaxChars + 1) << false;
    QTest::newRow("100000 characters") << qsizetype(100000) << true;
}

void tst_SendArea::paste() {
    QFETCH(qsizetype, chars);
    QFETCH(bool, taken);
    AreaWindow a;
    QVERIFY(a.exposed);
    a.Text2->setText(u"AT"_s);
    a.Text2->selectAll();
    QApplication::clipboard()->setText(QString(chars, u'x'));

    EventLoopProbe probe;
    QTest::keyClick(a.Text2, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(a.Text2, Qt::Key_End);
    QTest::keyClick(a.Text2, Qt::Key_Z);
    // Neither the paste nor the key after it held the window up.
    QVERIFY2(probe.longestMs() < 100, qPrintable(u"%1 ms"_s.arg(probe.longestMs())));

    if (taken) {
        QCOMPARE(a.Text2->text().size(), chars + 1);
        QCOMPARE(a.catcher.texts(), QStringList());
    } else {
        QCOMPARE(a.Text2->text(), u"ATz"_s);
        QCOMPARE(a.catcher.texts(), QStringList{SendAreaLimit::refusal(chars)});
        QVERIFY(a.catcher.texts().constFirst().contains(u"“发送文件(F)…”"_s));
    }
}

void tst_SendArea::historyStepsAndOutlivesTheWindow() {
    {
        AreaWindow a;
        click(control<QRadioButton>(a.window, "Option4"));
        a.sendByHand(u"AT"_s);
        a.sendByHand(u"ATI"_s);
        a.sendByHand(u"AT"_s); // once in the list, now the newest
        a.sendByHand(u"AT+GMR"_s);
        a.Text2->clear();
        QTest::keyClicks(a.Text2, u"AT+C"_s);

        QStringList seen;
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
    QTest::keyClick(again.Text2, Qt::Key_Up);
    QCOMPARE(again.Text2->text(), u"AT+GMR"_s);
    QTest::keyClick(again.Text2, Qt::Key_Up);
    QCOMPARE(again.Text2->text(), u"AT"_s);
}

QTEST_MAIN(tst_SendArea)
#include "tst_sendarea.moc"
