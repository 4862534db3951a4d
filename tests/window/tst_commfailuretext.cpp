// The one table of what the user is told of a failed operation of the
// serial control.

#include "window/CommFailureText.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks commFailureText against a fixed table. Each row of table_data pairs a situation and an
// error number with the message expected, and Qt Test runs table once per row. The situation
// matters as much as the number: 8002 names a missing port while probing or setting up, but gives
// the general message on a manual send.
class tst_CommFailureText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void table_data();
    void table();
};

void tst_CommFailureText::table_data() {
    QTest::addColumn<CommSituation>("situation");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message");
    const auto row = [](const char *name, CommSituation situation, int number, const char *text) {
        QTest::newRow(name) << situation << number << QString::fromUtf8(text);
    };
    using S = CommSituation;
    row("probe 8002", S::Probe, 8002, "串口不存在！");
    row("probe 8005", S::Probe, 8005, "串口已打开！");
    row("probe 8010", S::Probe, 8010, "其它错误");
    row("probe 8015", S::Probe, 8015, "其它错误");
    row("probe 380", S::Probe, 380, "其它错误");
    row("probe 8020", S::Probe, 8020, "其它错误");
    row("set-up 8002", S::SetUp, 8002, "串口不存在！");
    row("set-up 8005", S::SetUp, 8005, "串口已打开！");
    // Only set-up blames the parameters for 380 and 8015; the probe rows above expect the general
    // message for both.
    row("set-up 380", S::SetUp, 380, "串口参数无效！");
    row("set-up 8015", S::SetUp, 8015, "串口参数无效！");
    row("set-up 8010", S::SetUp, 8010, "其它错误");
    row("set-up 8020", S::SetUp, 8020, "其它错误");
    row("send 8018", S::ManualSend, 8018, "串口未打开！");
    row("send 8021", S::ManualSend, 8021, "发送缓冲区已满！");
    row("send 8020", S::ManualSend, 8020, "其它错误");
    row("send 8002", S::ManualSend, 8002, "其它错误");
}

void tst_CommFailureText::table() {
    QFETCH(CommSituation, situation);
    QFETCH(int, number);
    QFETCH(QString, message);
    // The braces build the failure from both columns, so neither is tested alone.
    QCOMPARE(commFailureText({situation, number}), message);
}

QTEST_GUILESS_MAIN(tst_CommFailureText)
#include "tst_commfailuretext.moc"
