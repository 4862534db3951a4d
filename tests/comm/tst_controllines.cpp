// DTR, RTS, break and the modem status of the real MSComm over a pty. A pty
// has no modem lines; the preloaded shim (ModemLineShim) answers those ioctls
// for the pty a test chooses and records them. Without a chosen device the
// pty is what it is: the port opens all the same.

#include "CommErrorOf.h"
#include "ModemLineShim.h"
#include "PtyPair.h"
#include "StderrCapture.h"
#include "TestEnvironment.h"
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

// The bytes of a block no line would carry unchanged by chance.
QByteArray block(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('A' + i % 53);
    return bytes;
}

qint64 writtenIn(const QList<ModemLineShim::Call> &calls, qsizetype from, qsizetype to) {
    qint64 bytes = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (calls[i].what.startsWith(u"WRITE "_s))
            bytes += calls[i].what.sliced(6).toLongLong();
    }
    return bytes;
}

qsizetype indexOf(const QList<ModemLineShim::Call> &calls, const QString &what) {
    for (qsizetype i = 0; i < calls.size(); ++i) {
        if (calls[i].what == what)
            return i;
    }
    return -1;
}

bool hasBreak(const QStringList &calls) {
    return calls.contains(u"BREAK on"_s) || calls.contains(u"BREAK pulse"_s);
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
    void breakWaitsForOutput_data();
    void breakWaitsForOutput();
    void breakWaitEndsWithPort_data();
    void breakWaitEndsWithPort();
    void modemStatus_data();
    void modemStatus();
    void ptyWithoutModemLines();

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PtyPair> m_pty;
};

void ControlLinesTest::init() {
    m_env = std::make_unique<TestEnvironment>();
    m_pty = std::make_unique<PtyPair>();
    m_env->pointCom(1, m_pty->slavePath());
}

void ControlLinesTest::cleanup() {
    m_env.reset();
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
    QCOMPARE(comm.ModemLinesMissing(), LinesMissing::None);
    QCOMPARE(comm.modemLinesDetail(), QString());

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

void ControlLinesTest::breakWaitsForOutput_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("busy"); // -1: a pty as it is
    QTest::addColumn<int>("busyMs");
    // More than the pty holds: the rest waits in the port's own buffer until
    // the far side reads.
    QTest::newRow("256 KiB, the far side reading") << 256 * 1024 << -1 << 0;
    QTest::newRow("1 KiB in a UART's kernel queue for 300 ms")
        << 1024 << int(ModemLineShim::Busy::KernelQueue) << 300;
    QTest::newRow("1 KiB in a UART's transmitter for 300 ms")
        << 1024 << int(ModemLineShim::Busy::Transmitter) << 300;
}

void ControlLinesTest::breakWaitsForOutput() {
    QFETCH(int, size);
    QFETCH(int, busy);
    QFETCH(int, busyMs);
    ModemLineShim shim(m_pty->slavePath());
    shim.recordWrites();
    if (busy >= 0)
        shim.playUart(ModemLineShim::Busy(busy), busyMs);
    MSComm comm;
    openOrFail(comm);
    QSignalSpy changes(&comm, &SerialControl::lineControlChanged);
    shim.clear();

    const QByteArray before = block(size);
    comm.setOutput(before);
    comm.sendBreak();
    QVERIFY(comm.Break());
    comm.setOutput(QByteArrayLiteral("after"));
    // Not yet: the block is still on its way.
    QVERIFY(!hasBreak(shim.calls()));
    QVERIFY(comm.OutBufferCount() >= 5);

    QByteArray got;
    QVERIFY(m_pty->readWhileRunning(
        got, [&](const QByteArray &so) { return so.size() >= before.size() + 5; }, 60s));
    QCOMPARE(got.size(), before.size() + 5);
    QVERIFY(got.startsWith(before));
    QVERIFY(got.endsWith("after"));
    QTRY_VERIFY_WITH_TIMEOUT(!comm.Break(), 10'000);

    // The whole block went to the line before the break began, nothing while
    // it held, and what was written after it came after it.
    const QList<ModemLineShim::Call> calls = shim.timedCalls();
    const qsizetype on = indexOf(calls, u"BREAK on"_s);
    const qsizetype off = indexOf(calls, u"BREAK off"_s);
    QVERIFY2(on > 0 && off == on + 1, qPrintable(shim.calls().join(u", "_s)));
    QCOMPARE(writtenIn(calls, 0, on), qint64(before.size()));
    QCOMPARE(writtenIn(calls, off, calls.size()), qint64(5));
    QVERIFY2(calls[on].ms >= calls[on - 1].ms + busyMs,
             qPrintable(
                 u"last write at %1 ms, break at %2 ms"_s.arg(calls[on - 1].ms).arg(calls[on].ms)));
    QVERIFY2(calls[off].ms - calls[on].ms >= kBreakMs - 1,
             qPrintable(QString::number(calls[off].ms - calls[on].ms)));
    QCOMPARE(changes.size(), 2); // waiting, ended
    QCOMPARE(comm.OutBufferCount(), qint64(0));
}

void ControlLinesTest::breakWaitEndsWithPort_data() {
    QTest::addColumn<bool>("hangUp");
    QTest::newRow("closed") << false;
    QTest::newRow("lost") << true;
}

void ControlLinesTest::breakWaitEndsWithPort() {
    QFETCH(bool, hangUp);
    ModemLineShim shim(m_pty->slavePath());
    MSComm comm;
    openOrFail(comm);
    shim.clear();

    // Nobody reads: the block stays queued and the break waits for it.
    comm.setOutput(block(256 * 1024));
    comm.sendBreak();
    QVERIFY(comm.Break());
    comm.setOutput(QByteArrayLiteral("after"));
    // What waits with it stays within the unsent bound.
    QCOMPARE(errorOf([&] { comm.setOutput(QByteArray(kOutputBound, 'x')); }),
             CommErrorNumber::OutputBufferFull);

    if (hangUp) {
        m_pty->hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!comm.PortOpen(), 10'000);
    } else {
        comm.setPortOpen(false);
    }
    QVERIFY(!comm.Break());
    QCOMPARE(comm.OutBufferCount(), qint64(0));
    // No break comes late: the time one would have taken passes without it.
    QTest::qWait(2 * kBreakMs);
    QVERIFY2(!hasBreak(shim.calls()), qPrintable(shim.calls().join(u", "_s)));
    if (hangUp)
        return;

    // The next open starts afresh: a break on an idle line begins at once.
    openOrFail(comm);
    shim.clear();
    comm.sendBreak();
    QCOMPARE(shim.calls(), QStringList{u"BREAK on"_s});
    QTRY_VERIFY_WITH_TIMEOUT(!comm.Break(), 5000);
    QCOMPARE(shim.calls(), (QStringList{u"BREAK on"_s, u"BREAK off"_s}));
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
    QCOMPARE(comm.ModemLinesMissing(), LinesMissing::Refused);
    QVERIFY(!comm.modemLinesDetail().isEmpty());
    QCOMPARE(comm.BreakMissing(), LinesMissing::None);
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
    QCOMPARE(comm.ModemLinesMissing(), LinesMissing::None);
    QCOMPARE(comm.modemLinesDetail(), QString());
}

QTEST_GUILESS_MAIN(ControlLinesTest)
#include "tst_controllines.moc"
