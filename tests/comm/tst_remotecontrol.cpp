// DTR, RTS, break and modem status of a remote port: over RFC 2217 they go to
// the server as SET-CONTROL (rfc2217_peer records them) and the modem state
// comes from its notifications; raw TCP (a real ser2net) carries none.

#include "CommErrorOf.h"
#include "PtyPair.h"
#include "Ser2netServer.h"
#include "TestEnvironment.h"
#include "comm/MSComm.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <gensio/sergensio.h>

using namespace Qt::StringLiterals;

namespace {
// What the peer printed so far, a line each.
QStringList linesOf(QProcess &peer, QStringList &so) {
    // canReadLine() is true just for a complete line, so a line that has half arrived stays in the
    // process's buffer for a later call. New lines are added to so, which lets a QTRY macro repeat
    // the call until the whole list matches.
    while (peer.canReadLine())
        so.append(QString::fromLatin1(peer.readLine().trimmed()));
    return so;
}
} // namespace

// Qt Test runs init() before and cleanup() after each test function, so no two tests share a
// TestEnvironment.
class RemoteControlTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void rfc2217Controls();
    void breakFollowsOutput();
    void rawTcpCarriesNone();

private:
    void pointCom1At(const QString &address) { m_env->pointCom(1, address); }
    std::unique_ptr<TestEnvironment> m_env;
};

namespace {
// The bytes of DATA lines in [from, to).
qint64 dataIn(const QStringList &lines, qsizetype from, qsizetype to) {
    // One write can reach the peer in several pieces, so the sizes are summed. For "DATA 1000",
    // "BREAK on", "DATA 5" the range [0, 1) gives 1000 and [1, 3) gives 5.
    qint64 bytes = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (lines[i].startsWith(u"DATA "_s))
            bytes += lines[i].sliced(5).toLongLong();
    }
    return bytes;
}
} // namespace

void RemoteControlTest::init() {
    m_env = std::make_unique<TestEnvironment>();
}

void RemoteControlTest::cleanup() {
    m_env.reset();
}

void RemoteControlTest::rfc2217Controls() {
    QProcess peer;
    // CTS and CD are set, DSR and RI are not, so the checks at the end can tell a line reported as
    // off from one not reported.
    const unsigned int state = SERGENSIO_MODEMSTATE_CTS | SERGENSIO_MODEMSTATE_CD;
    peer.start(QStringLiteral(RFC2217_PEER), {u"record"_s, QString::number(state)});
    QVERIFY2(peer.waitForReadyRead(10000), qPrintable(peer.errorString()));
    const QString port = QString::fromLatin1(peer.readLine().trimmed());
    // A failed check returns from the function at once, so the guard ends the peer on every way
    // out from here.
    const auto stop = qScopeGuard([&peer] {
        peer.kill();
        peer.waitForFinished();
    });
    pointCom1At(u"rfc2217://127.0.0.1:"_s + port);

    MSComm comm;
    // This is set while the port is still closed, and the peer must hear it at the open as "DTR
    // off".
    comm.setDTREnable(false);
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    QCOMPARE(comm.ModemLinesMissing(), LinesMissing::None);
    QCOMPARE(comm.modemLinesDetail(), QString());
    QCOMPARE(comm.BreakMissing(), LinesMissing::None);
    QStringList said;
    QTRY_COMPARE(linesOf(peer, said), (QStringList{u"DTR off"_s, u"RTS on"_s}));

    // RTS changes before DTR here, the reverse of the opening order, so the list also shows that
    // calls keep their order. said still holds the first two lines.
    comm.setRTSEnable(false);
    comm.setDTREnable(true);
    QTRY_COMPARE(linesOf(peer, said),
                 (QStringList{u"DTR off"_s, u"RTS on"_s, u"RTS off"_s, u"DTR on"_s}));

    said.clear();
    comm.sendBreak();
    // sendBreak() returns while the break is still on. It has ended once the peer has printed
    // "BREAK off".
    QVERIFY(comm.Break());
    QTRY_COMPARE(linesOf(peer, said), (QStringList{u"BREAK on"_s, u"BREAK off"_s}));
    QVERIFY(!comm.Break());

    // The modem state comes as a notification that may arrive after the open has returned, so it
    // is polled for.
    QTRY_VERIFY(comm.modemLines().cts.has_value());
    const ModemLines lines = comm.modemLines();
    QCOMPARE(lines.cts, std::optional<bool>(true));
    QCOMPARE(lines.dsr, std::optional<bool>(false));
    QCOMPARE(lines.dcd, std::optional<bool>(true));
    QCOMPARE(lines.ri, std::optional<bool>(false));
}

void RemoteControlTest::breakFollowsOutput() {
    QProcess peer;
    peer.start(QStringLiteral(RFC2217_PEER), {u"record"_s});
    QVERIFY2(peer.waitForReadyRead(10000), qPrintable(peer.errorString()));
    const QString port = QString::fromLatin1(peer.readLine().trimmed());
    const auto stop = qScopeGuard([&peer] {
        peer.kill();
        peer.waitForFinished();
    });
    pointCom1At(u"rfc2217://127.0.0.1:"_s + port);
    MSComm comm;
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    QStringList said;
    QTRY_COMPARE(linesOf(peer, said).size(), 2); // DTR, RTS
    said.clear();

    const qint64 size = 256 * 1024;
    comm.setOutput(QByteArray(size, 'b'));
    comm.sendBreak();
    QVERIFY(comm.Break());
    comm.setOutput(QByteArrayLiteral("after"));
    // linesOf() has to stand left of the &&, since it refills said for dataIn(). Until "BREAK off"
    // is there the right side is not evaluated, so an index of -1 is not used. 5 is the length of
    // "after".
    QTRY_VERIFY_WITH_TIMEOUT(linesOf(peer, said).contains(u"BREAK off"_s) &&
                                 dataIn(said, said.indexOf(u"BREAK off"_s), said.size()) == 5,
                             20'000);
    // In the server's stream: the whole block, the break, then what followed.
    const qsizetype on = said.indexOf(u"BREAK on"_s);
    const qsizetype off = said.indexOf(u"BREAK off"_s);
    QVERIFY2(on >= 0 && off > on, qPrintable(said.join(u", "_s)));
    // A break that overtook queued output would leave fewer than 262144 bytes before "BREAK on".
    QCOMPARE(dataIn(said, 0, on), size);
    QCOMPARE(dataIn(said, on, off), 0);
    QTRY_VERIFY(!comm.Break());
}

void RemoteControlTest::rawTcpCarriesNone() {
    PtyPair pty;
    Ser2netServer server(pty.slavePath(), Ser2netServer::Accepter::RawTcp);
    server.start();
    pointCom1At(server.address());
    MSComm comm;
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    QCOMPARE(comm.ModemLinesMissing(), LinesMissing::NotCarried);
    QVERIFY2(comm.modemLinesDetail().contains(u"raw TCP"_s), qPrintable(comm.modemLinesDetail()));
    QCOMPARE(comm.BreakMissing(), LinesMissing::NotCarried);
    QString detail;
    // A break that cannot be carried is an error for the caller, unlike setting DTR below, which
    // leaves the port open without one.
    QCOMPARE(errorOf([&] { comm.sendBreak(); }, &detail), CommErrorNumber::DeviceFailure);
    QVERIFY(!comm.Break());
    QVERIFY(!comm.modemLines().cts.has_value());
    // Setting the lines is no failure: there is nothing to set.
    comm.setDTREnable(false);
    QVERIFY(comm.PortOpen());
}

QTEST_GUILESS_MAIN(RemoteControlTest)
#include "tst_remotecontrol.moc"
