// DTR, RTS, break and the modem status of the real MSComm over a pty. A pty
// has no modem lines; the preloaded shim (ModemLineShim) answers those ioctls
// for the pty a test chooses and records them. Without a chosen device the
// pty is what it is: the port opens all the same.

#include "CommErrorOf.h"
#include "ModemLineShim.h"
#include "PtyPair.h"
#include "StderrCapture.h"
#include "comm/MSComm.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
void openOrFail(MSComm &comm) {
    QString detail;
    if (const int number = errorOf([&] { comm.setPortOpen(true); }, &detail); number != 0)
        qFatal("could not open COM1: %d %s", number, qPrintable(detail));
}

QString onOff(bool on) {
    return on ? u"on"_s : u"off"_s;
}
} // namespace

class ControlLinesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void configuredAtOpen_data();
    void configuredAtOpen();
    void toggleOnOpenPort();
    void breakHoldsSends();
    void modemStatus_data();
    void modemStatus();
    void ptyWithoutModemLines();

private:
    std::unique_ptr<PtyPair> m_pty;
};

void ControlLinesTest::init() {
    m_pty = std::make_unique<PtyPair>();
    qputenv("KELVORA_COM1", QFile::encodeName(m_pty->slavePath()));
    for (const char *name : {"KELVORA_COM2", "KELVORA_COM3", "KELVORA_COM4"})
        qputenv(name, "/nonexistent/kelvora-test");
}

void ControlLinesTest::cleanup() {
    for (const char *name : {"KELVORA_COM1", "KELVORA_COM2", "KELVORA_COM3", "KELVORA_COM4"})
        qunsetenv(name);
    m_pty.reset();
}

void ControlLinesTest::configuredAtOpen_data() {
    QTest::addColumn<bool>("dtr");
    QTest::addColumn<bool>("rts");
    QTest::newRow("DTR on, RTS on") << true << true;
    QTest::newRow("DTR off, RTS on") << false << true;
    QTest::newRow("DTR on, RTS off") << true << false;
    QTest::newRow("DTR off, RTS off") << false << false;
}

void ControlLinesTest::configuredAtOpen() {
    QFETCH(bool, dtr);
    QFETCH(bool, rts);
    ModemLineShim shim(m_pty->slavePath());
    MSComm comm;
    // Set while closed: nothing reaches a device yet.
    comm.setDTREnable(dtr);
    comm.setRTSEnable(rts);
    QVERIFY(shim.calls().isEmpty());

    openOrFail(comm);
    QCOMPARE(shim.calls(), (QStringList{u"DTR "_s + onOff(dtr), u"RTS "_s + onOff(rts)}));
    QCOMPARE(comm.ModemLinesMissing(), QString());

    // Each open again, with what was set.
    comm.setPortOpen(false);
    shim.clear();
    openOrFail(comm);
    QCOMPARE(shim.calls(), (QStringList{u"DTR "_s + onOff(dtr), u"RTS "_s + onOff(rts)}));
}

void ControlLinesTest::toggleOnOpenPort() {
    ModemLineShim shim(m_pty->slavePath());
    MSComm comm;
    openOrFail(comm);
    shim.clear();
    comm.setDTREnable(false);
    QCOMPARE(shim.calls(), QStringList{u"DTR off"_s});
    comm.setRTSEnable(false);
    comm.setDTREnable(true);
    QCOMPARE(shim.calls(), (QStringList{u"DTR off"_s, u"RTS off"_s, u"DTR on"_s}));
    QVERIFY(comm.DTREnable());
    QVERIFY(!comm.RTSEnable());
}

void ControlLinesTest::breakHoldsSends() {
    ModemLineShim shim(m_pty->slavePath());
    MSComm comm;
    openOrFail(comm);
    shim.clear();
    QSignalSpy changes(&comm, &SerialControl::lineControlChanged);

    comm.setOutput(QByteArrayLiteral("before"));
    QCOMPARE(m_pty->readWhileRunning(6, 5s), QByteArrayLiteral("before"));

    QElapsedTimer clock;
    clock.start();
    comm.sendBreak();
    QVERIFY(comm.Break());
    comm.setOutput(QByteArrayLiteral("after"));
    // A second break while one holds the line changes nothing.
    comm.sendBreak();
    QCOMPARE(comm.OutBufferCount(), qint64(5));
    // Nothing reaches the line while the break holds it; then all of it.
    QByteArray got;
    qsizetype duringBreak = 0;
    QVERIFY(m_pty->readWhileRunning(
        got,
        [&](const QByteArray &so) {
            if (comm.Break())
                duringBreak = so.size();
            return so.size() >= 5;
        },
        5s));
    QCOMPARE(duringBreak, 0);
    QVERIFY2(clock.elapsed() >= kBreakMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(got, QByteArrayLiteral("after"));

    const QList<ModemLineShim::Call> calls = shim.timedCalls();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].what, u"BREAK on"_s);
    QCOMPARE(calls[1].what, u"BREAK off"_s);
    QVERIFY2(calls[1].ms - calls[0].ms >= kBreakMs - 1,
             qPrintable(QString::number(calls[1].ms - calls[0].ms)));
    QCOMPARE(changes.size(), 2); // on, off
}

void ControlLinesTest::modemStatus_data() {
    QTest::addColumn<QString>("inputs");
    QTest::addColumn<bool>("cts");
    QTest::addColumn<bool>("dsr");
    QTest::addColumn<bool>("dcd");
    QTest::addColumn<bool>("ri");
    QTest::newRow("none") << u""_s << false << false << false << false;
    QTest::newRow("CTS DSR") << u"CTS DSR"_s << true << true << false << false;
    QTest::newRow("DCD RI") << u"DCD RI"_s << false << false << true << true;
}

void ControlLinesTest::modemStatus() {
    QFETCH(QString, inputs);
    ModemLineShim shim(m_pty->slavePath());
    MSComm comm;
    QVERIFY(!comm.modemLines().cts.has_value());
    openOrFail(comm);
    shim.setInputs(inputs);
    const ModemLines lines = comm.modemLines();
    QFETCH(bool, cts);
    QFETCH(bool, dsr);
    QFETCH(bool, dcd);
    QFETCH(bool, ri);
    QCOMPARE(lines.cts, std::optional<bool>(cts));
    QCOMPARE(lines.dsr, std::optional<bool>(dsr));
    QCOMPARE(lines.dcd, std::optional<bool>(dcd));
    QCOMPARE(lines.ri, std::optional<bool>(ri));
}

void ControlLinesTest::ptyWithoutModemLines() {
    MSComm comm;
    comm.setDTREnable(false);
    QSignalSpy changes(&comm, &SerialControl::lineControlChanged);
    StderrCapture errors;
    openOrFail(comm);
    QVERIFY(comm.PortOpen());
    QVERIFY(!comm.ModemLinesMissing().isEmpty());
    QCOMPARE(comm.BreakMissing(), QString());
    // Once, however often the lines are set afterwards.
    comm.setDTREnable(true);
    comm.setRTSEnable(false);
    const ModemLines lines = comm.modemLines();
    QVERIFY(!lines.cts && !lines.dsr && !lines.dcd && !lines.ri);
    // The line works as ever.
    comm.setOutput(QByteArrayLiteral("still"));
    QCOMPARE(m_pty->readWhileRunning(5, 5s), QByteArrayLiteral("still"));
    const QStringList said = errors.programLines();
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].startsWith(u"kelvora: COM1 ("_s + m_pty->slavePath() + u"): no modem lines"_s),
             qPrintable(said[0]));
    QVERIFY(changes.size() >= 1);

    comm.setPortOpen(false);
    QCOMPARE(comm.ModemLinesMissing(), QString());
}

QTEST_GUILESS_MAIN(ControlLinesTest)
#include "tst_controllines.moc"
