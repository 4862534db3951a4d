// The serial control's taps: what crossed the line and what happened to the
// port, from the real MSComm over a pseudo-terminal.

#include "PtyPair.h"
#include "TestEnvironment.h"
#include "comm/CommClock.h"
#include "comm/MSComm.h"

#include <QFile>
#include <QTest>

#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
struct Received {
    QByteArray bytes;
    qint64 timeNs;
};

// Everything the taps say, in order.
struct Taps {
    explicit Taps(SerialControl &comm) {
        QObject::connect(&comm, &SerialControl::received, &comm,
                         [this](const QByteArray &b, qint64 t) {
                             received.append({b, t});
                         });
        QObject::connect(&comm, &SerialControl::sent, &comm, [this](const QByteArray &b, qint64 t) {
            sent.append({b, t});
        });
        QObject::connect(&comm, &SerialControl::portEvent, &comm,
                         [this](const CommPortEvent &e) { events.append(e); });
        QObject::connect(&comm, &SerialControl::portLost, &comm,
                         [this](const QString &) { lostSignalAfterEvents = events.size(); });
    }
    QByteArray receivedBytes() const {
        QByteArray all;
        for (const Received &r : received)
            all += r.bytes;
        return all;
    }
    QList<Received> received;
    QList<Received> sent;
    QList<CommPortEvent> events;
    qsizetype lostSignalAfterEvents = -1;
};

int errorOf(const std::function<void()> &op) {
    try {
        op();
    } catch (const CommError &error) {
        return error.number;
    }
    return 0;
}
} // namespace

class tst_CommTaps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void receivedIsEveryByteStampedWhenRead() {
        PtyPair pty;
        pointCom1At(pty.slavePath());
        MSComm comm;
        Taps taps(comm);
        comm.setPortOpen(true);
        const qint64 before = commClockNs();
        QVERIFY(pty.write("first"_ba));
        QTRY_COMPARE(taps.receivedBytes(), "first"_ba);
        const qint64 afterFirst = commClockNs();
        QTest::qWait(30); // a pause on the line, so that the stamps tell it
        QVERIFY(pty.write("second"_ba));
        QTRY_COMPARE(taps.receivedBytes(), "firstsecond"_ba);
        QVERIFY(taps.received.first().timeNs >= before);
        QVERIFY(taps.received.first().timeNs <= afterFirst);
        QVERIFY(taps.received.last().timeNs - taps.received.first().timeNs >= 30'000'000);
        // Taken or not, the bytes were tapped once: Input takes them unseen.
        QCOMPARE(comm.Input().toByteArray(), "firstsecond"_ba);
        QCOMPARE(taps.receivedBytes(), "firstsecond"_ba);
    }

    // The stamp is when the device read the bytes, also while the UI thread
    // is busy elsewhere: two writes 100 ms apart during one long handler keep
    // their pause, and neither is stamped with when the handler ended. The
    // margins leave the reading thread 50 ms to be scheduled on a busy machine.
    void stampsAreTheDevicesWhileTheUiThreadIsBusy() {
        PtyPair pty;
        pointCom1At(pty.slavePath());
        MSComm comm;
        Taps taps(comm);
        comm.setPortOpen(true);
        const qint64 before = commClockNs();
        QVERIFY(pty.write("first"_ba));
        // The UI thread stalls, as in a long repaint; the line goes on.
        std::this_thread::sleep_for(100ms);
        QVERIFY(pty.write("second"_ba));
        std::this_thread::sleep_for(250ms);
        const qint64 busyEnded = commClockNs();
        QTRY_COMPARE(taps.receivedBytes(), "firstsecond"_ba);
        QVERIFY(taps.received.size() >= 2);
        QVERIFY(taps.received.first().timeNs >= before);
        QVERIFY2(taps.received.last().timeNs < busyEnded - 150'000'000,
                 "stamped when the UI thread took the bytes, not when they were read");
        QVERIFY(taps.received.last().timeNs - taps.received.first().timeNs >= 50'000'000);
    }

    void discardedBytesAreTapped() {
        PtyPair pty;
        pointCom1At(pty.slavePath());
        MSComm comm;
        comm.setRThreshold(0); // nothing is collected on arrival by an event
        comm.setPortOpen(true);
        Taps taps(comm);
        QVERIFY(pty.write("dropped"_ba));
        QTRY_COMPARE(comm.InBufferCount(), 7);
        comm.setInBufferCount(0);
        QCOMPARE(taps.receivedBytes(), "dropped"_ba);
    }

    void eachWriteIsTappedOnce() {
        PtyPair pty;
        pointCom1At(pty.slavePath());
        MSComm comm;
        Taps taps(comm);
        QCOMPARE(errorOf([&] { comm.setOutput("closed"_ba); }), 8018);
        comm.setPortOpen(true);
        comm.setOutput("one"_ba);
        comm.setOutput(u"二"_s);
        comm.setOutput(QByteArray());
        QCOMPARE(errorOf([&] { comm.setOutput(QByteArray(kOutputBound + 1, 'x')); }), 8021);
        QCOMPARE(taps.sent.size(), 2);
        QCOMPARE(taps.sent[0].bytes, "one"_ba);
        QCOMPARE(taps.sent[1].bytes, u"二"_s.toUtf8());
        QVERIFY(taps.sent[0].timeNs <= taps.sent[1].timeNs);
        // The line got what the taps say, once.
        QByteArray line;
        QTRY_COMPARE((line += pty.read(6, 0ms)), "one"_ba + u"二"_s.toUtf8());
    }

    void opensAndClosesNameThePort() {
        PtyPair pty;
        pointCom1At(pty.slavePath());
        MSComm comm;
        Taps taps(comm);
        comm.setSettings(u"19200,N,8,1"_s);
        comm.setPortOpen(false); // closed already: no event
        comm.setPortOpen(true);
        comm.setPortOpen(false);
        comm.setPortOpen(false);
        QCOMPARE(taps.events.size(), 2);
        QCOMPARE(taps.events[0].kind, CommPortEvent::Kind::Opened);
        QCOMPARE(taps.events[1].kind, CommPortEvent::Kind::Closed);
        for (const CommPortEvent &e : taps.events) {
            QCOMPARE(e.port, qint16(1));
            QCOMPARE(e.device, pty.slavePath());
            QCOMPARE(e.settings, u"19200,N,8,1"_s);
        }
        QVERIFY(taps.events[0].timeNs <= taps.events[1].timeNs);
    }

    void aFailedOpenSaysNothing() {
        pointCom1At(u"/dev/kelvora-no-such-device"_s);
        MSComm comm;
        Taps taps(comm);
        QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 8002);
        QVERIFY(taps.events.isEmpty());
    }

    void aLossIsTappedBeforeItIsReported() {
        PtyPair pty;
        pointCom1At(pty.slavePath());
        MSComm comm;
        Taps taps(comm);
        comm.setPortOpen(true);
        QVERIFY(pty.write("last words"_ba));
        QTRY_COMPARE(taps.receivedBytes(), "last words"_ba);
        pty.hangUp();
        QTRY_COMPARE(taps.lostSignalAfterEvents, 2);
        QCOMPARE(taps.events.size(), 2);
        QCOMPARE(taps.events[1].kind, CommPortEvent::Kind::Lost);
        QCOMPARE(taps.events[1].device, pty.slavePath());
        QVERIFY(!taps.events[1].reason.isEmpty());
        // The close that the loss made is no second event.
        comm.setPortOpen(false);
        QCOMPARE(taps.events.size(), 2);
    }

private:
    void pointCom1At(const QString &device) { m_env->pointCom(1, device); }
    std::unique_ptr<TestEnvironment> m_env;
};

QTEST_GUILESS_MAIN(tst_CommTaps)
#include "tst_commtaps.moc"
