// The window's words for what the layers below give as values: the lamp's
// tooltip (the counters of the open port, the lists' settings, the modem
// lines, the port waited for) and the title while recording.

#include "OpenedPortEvent.h"
#include "capture/LineCounters.h"
#include "window/CaptureActions.h"
#include "window/LampText.h"

#include <QTest>

using namespace Qt::StringLiterals;

using TestPort::kMs;
using TestPort::openedAt;

class tst_LampText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordingTitle() {
        QCOMPARE(::recordingTitle(u"KelvoraV1.0"_s, u"/home/u/抓包/name.log"_s),
                 u"KelvoraV1.0 - 记录中: name.log"_s);
    }

    void countersTellTheOpenPort() {
        LineCounters counters;
        QCOMPARE(lampText(counters, 0, {}), u"端口未打开"_s);
        const qint64 t0 = 1000 * 1000 * kMs;
        TestPort::countTraffic(counters, t0);
        QCOMPARE(lampText(counters, t0 + 3723 * 1000 * kMs + 400 * kMs, {}),
                 u"端口：COM2（/dev/kelvora-no-such-device）\n参数：115200,N,8,1\n已打开：1:02:03\n"
                 u"已接收：3,500 字节\n已发送：42 字节\n接收速率：0 字节/秒"_s);
        counters.closed();
        QCOMPARE(lampText(counters, t0, {}), u"端口未打开"_s);
    }

    // What the tooltip says about the settings: those of the open port, marked
    // when the line does not take them (raw TCP), and the note given while
    // the lists say otherwise, after the settings in effect.
    void toolTipSettings_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("listsNote");
        QTest::addColumn<QString>("head");
        const QString note = u"列表中的设置在重新选择端口后生效"_s;
        const QString port = u"端口：COM2（/dev/kelvora-no-such-device）\n"_s;
        QTest::newRow("closed") << false << true << QString() << u"端口未打开"_s;
        QTest::newRow("closed, lists differ")
            << false << true << note << u"端口未打开\n参数：9600,N,8,2\n"_s + note;
        QTest::newRow("open") << true << true << QString()
                              << port + u"参数：115200,N,8,1\n已打开："_s;
        QTest::newRow("open, lists differ")
            << true << true << note << port + u"参数：115200,N,8,1\n"_s + note + u"\n已打开："_s;
        QTest::newRow("raw TCP")
            << true << false << QString()
            << port + u"参数：115200,N,8,1（原始 TCP：串口参数不生效）\n已打开："_s;
    }
    void toolTipSettings() {
        QFETCH(bool, open);
        QFETCH(bool, applied);
        QFETCH(QString, listsNote);
        QFETCH(QString, head);
        LineCounters counters;
        if (open) {
            CommPortEvent event = openedAt(0);
            event.settingsApplied = applied;
            counters.opened(event);
        }
        LampFacts facts;
        facts.listsNote = listsNote;
        facts.nextSettings = u"9600,N,8,2"_s;
        const QString tip = lampText(counters, 0, facts);
        QVERIFY2(open ? tip.startsWith(head) : tip == head, qPrintable(tip));
    }

    void modemLinesFollowTheCounters() {
        LineCounters counters;
        counters.opened(openedAt(0));
        LampFacts facts;
        facts.modem = ModemLines{true, false, std::nullopt, std::nullopt};
        const QString tip = lampText(counters, 0, facts);
        QVERIFY2(tip.endsWith(u"\nCTS：高　DSR：低　DCD：—　RI：—"_s), qPrintable(tip));
    }

    void aPortWaitedForIsAllItTells() {
        LineCounters counters;
        counters.opened(openedAt(0));
        LampFacts facts;
        facts.waitingPort = 3;
        facts.modem = ModemLines{};
        QCOMPARE(lampText(counters, 0, facts), u"等待 COM3 重新连接…"_s);
        QCOMPARE(waitingText(0), QString());
    }
};

QTEST_GUILESS_MAIN(tst_LampText)
#include "tst_lamptext.moc"
