// The remote device against a real ser2net on 127.0.0.1 with a pty behind
// it: the test plays the serial device on the pty's master side and reads
// the line settings ser2net gave the pty with tcgetattr.

#include "CommErrorOf.h"
#include "PtyLine.h"
#include "PtyPair.h"
#include "Ser2netServer.h"
#include "comm/ComAddress.h"
#include "comm/network/RemoteSerialDevice.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Accepter = Ser2netServer::Accepter;

CommSettings settings(const char *text) {
    return parseCommSettings(QString::fromLatin1(text));
}

// The device is returned unopened. An address that does not parse as a network one is a mistake in
// the test itself, so it aborts the run.
std::unique_ptr<RemoteSerialDevice> deviceFor(const QString &address) {
    const ComAddress parsed = parseComAddress(address);
    if (!parsed.isNetwork())
        qFatal("not a network address: %s", qPrintable(address));
    return std::make_unique<RemoteSerialDevice>(parsed);
}

// Everything the device receives, taken as it comes.
QByteArray receive(RemoteSerialDevice &device, qsizetype count, std::chrono::milliseconds limit) {
    // Returns early once count bytes are there. At the deadline it returns what has come, so a
    // short result shows up in the caller's comparison; surplus bytes are not cut off. qWait()
    // runs the event loop between reads, which lets sockets and timers make progress.
    QByteArray got;
    const QDeadlineTimer deadline(limit);
    while (got.size() < count && !deadline.hasExpired()) {
        got += device.read(device.bytesAvailable());
        if (got.size() < count)
            QTest::qWait(1);
    }
    return got;
}

QByteArray allByteValues() {
    QByteArray bytes;
    // The counter is an int because a char cannot count to 256, and the loop would not end.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

} // namespace

// Each slot ending in _data fills the table for the test of the same name, which then runs once
// per row. Every test makes its own server or listener and its own device, so the order of the
// tests does not matter.
class tst_RemoteDevice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bytesBothWays_data();
    void bytesBothWays();
    void floodWithChecksum_data();
    void floodWithChecksum();
    void lineSettingsReachThePty_data();
    void lineSettingsReachThePty();
    void changedSettingsReachThePty();
    void unansweredSetting_data();
    void unansweredSetting();
    void serverAnswersOtherwise_data();
    void serverAnswersOtherwise();
    void serverEndedWhileOpen();
    void networkGoneIsALoss();
    void closeIsBoundedWhenTheServerStopsReading();
    void connectionRefused();
    void ipv6Literal();
    void silentListenerIsBounded();
    void unknownHost();
    void silentNameServerIsBounded();
    void secondClientIsRefused_data();
    void secondClientIsRefused();
    void rawTcpSaysSettingsAreNotApplied();
};

void tst_RemoteDevice::bytesBothWays_data() {
    QTest::addColumn<int>("accepter");
    QTest::addColumn<QByteArray>("bytes");
    // 0xFF starts a telnet command, so it stands here before a zero, doubled, before a plain
    // letter and before 0xFE, itself a telnet command code. CR LF and the zeros are there because
    // telnet's text mode treats line ends specially.
    const QByteArray awkward = QByteArray::fromHex("ff00ffff0d0a00ff41fffe");
    for (const auto &[name, accepter] :
         {std::pair{"rfc2217", Accepter::Rfc2217}, std::pair{"tcp", Accepter::RawTcp}}) {
        QTest::addRow("%s: ff 00 ff ff 0d 0a 00 ff 41 ff fe", name) << int(accepter) << awkward;
        QTest::addRow("%s: all 256 byte values", name) << int(accepter) << allByteValues();
        QTest::addRow("%s: hello", name) << int(accepter) << "hello"_ba;
    }
}

void tst_RemoteDevice::bytesBothWays() {
    QFETCH(int, accepter);
    QFETCH(QByteArray, bytes);
    PtyPair pty;
    Ser2netServer server(pty.slavePath(), Accepter(accepter));
    server.start();
    auto device = deviceFor(server.address());
    QString detail;
    QCOMPARE(errorOf([&] { device->open(settings("9600,N,8,1")); }, &detail), 0);
    QVERIFY(device->isOpen());

    // Both directions are compared as spaced hex, so a failure shows which byte was changed,
    // doubled or dropped.
    device->write(bytes);
    QCOMPARE(pty.readWhileRunning(bytes.size(), 10s).toHex(' '), bytes.toHex(' '));
    QTRY_COMPARE(device->bytesToWrite(), 0);

    QVERIFY(pty.write(bytes));
    QCOMPARE(receive(*device, bytes.size(), 10s).toHex(' '), bytes.toHex(' '));
    // Nothing more than was sent: no telnet bytes in the data.
    QTest::qWait(50);
    // A 0xFF left doubled, or a late piece of negotiation, would show up here as extra bytes after
    // the expected ones.
    QCOMPARE(device->bytesAvailable(), 0);
}

void tst_RemoteDevice::floodWithChecksum_data() {
    QTest::addColumn<int>("accepter");
    QTest::newRow("rfc2217") << int(Accepter::Rfc2217);
    QTest::newRow("tcp") << int(Accepter::RawTcp);
}

void tst_RemoteDevice::floodWithChecksum() {
    QFETCH(int, accepter);
    PtyPair pty;
    Ser2netServer server(pty.slavePath(), Accepter(accepter));
    server.start();
    auto device = deviceFor(server.address());
    QCOMPARE(errorOf([&] { device->open(settings("115200,N,8,1")); }), 0);

    // 10 MB of every byte value, 0xFF included, which telnet must escape.
    QByteArray flood(10 * 1000 * 1000, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator generator(20261224);
    // fillRange() counts 32-bit words: 10000000 / 4 = 2500000. The size must stay a multiple of 4,
    // or the last bytes would keep the uninitialized content of the array.
    generator.fillRange(reinterpret_cast<quint32 *>(flood.data()), flood.size() / 4);
    const QByteArray sentSum = QCryptographicHash::hash(flood, QCryptographicHash::Sha256);

    QCryptographicHash got(QCryptographicHash::Sha256);
    qsizetype received = 0;
    qsizetype written = 0;
    const QDeadlineTimer deadline(120s);
    // Writing and reading take turns in one thread. The pty and the sockets hold far less than 10
    // MB, so writing it all first would stall with nobody reading. A write that takes nothing
    // leaves written where it is, and the same bytes are offered again in the next round.
    while (received < flood.size() && !deadline.hasExpired()) {
        if (written < flood.size()) {
            const ssize_t n = ::write(pty.masterFd(), flood.constData() + written,
                                      size_t(std::min<qsizetype>(flood.size() - written, 65536)));
            if (n > 0)
                written += n;
        }
        // The device gets its data from the network through the event loop, so without this call
        // the read below would find nothing new.
        QCoreApplication::processEvents();
        const QByteArray chunk = device->read(device->bytesAvailable());
        // The checksum is built piece by piece, and how the stream is cut into chunks does not
        // change it.
        got.addData(chunk);
        received += chunk.size();
    }
    // The count is compared before the checksum, so lost bytes or a timeout are reported as a
    // number and not as a differing hash.
    QCOMPARE(received, flood.size());
    QCOMPARE(got.result().toHex(), sentSum.toHex());
}

void tst_RemoteDevice::lineSettingsReachThePty_data() {
    // The speed column holds termios constants such as B9600, the form in which the pty's settings
    // are read back. The rows alternate between one and two stop bits along with the speed.
    QTest::addColumn<QString>("settingsText");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("twoStopBits");
    QTest::newRow("9600,N,8,1") << u"9600,N,8,1"_s << int(B9600) << false;
    QTest::newRow("115200,N,8,2") << u"115200,N,8,2"_s << int(B115200) << true;
    QTest::newRow("1200,N,8,1") << u"1200,N,8,1"_s << int(B1200) << false;
    QTest::newRow("57600,N,8,2") << u"57600,N,8,2"_s << int(B57600) << true;
}

void tst_RemoteDevice::lineSettingsReachThePty() {
    QFETCH(QString, settingsText);
    QFETCH(int, speed);
    QFETCH(bool, twoStopBits);
    PtyPair pty;
    Ser2netServer server(pty.slavePath());
    server.start();
    auto device = deviceFor(server.address());
    QString detail;
    QCOMPARE(errorOf([&] { device->open(parseCommSettings(settingsText)); }, &detail), 0);
    // The open waits for the server's answers, so the pty is set by now.
    const PtyLine line = ptyLine(pty);
    QCOMPARE(int(line.speed), speed);
    QCOMPARE(line.twoStopBits, twoStopBits);
}

void tst_RemoteDevice::changedSettingsReachThePty() {
    PtyPair pty;
    Ser2netServer server(pty.slavePath());
    server.start();
    auto device = deviceFor(server.address());
    QCOMPARE(errorOf([&] { device->open(settings("9600,N,8,1")); }), 0);
    // apply() returns an empty string on success and the reason otherwise. The pty is read
    // straight afterwards, so apply() must not return before the server has answered.
    QCOMPARE(device->apply(settings("38400,N,8,2")), QString());
    QCOMPARE(int(ptyLine(pty).speed), int(B38400));
    QCOMPARE(ptyLine(pty).twoStopBits, true);
    // The second change goes back to one stop bit, which shows that the setting is cleared as well
    // as set.
    QCOMPARE(device->apply(settings("4800,N,8,1")), QString());
    QCOMPARE(int(ptyLine(pty).speed), int(B4800));
    QCOMPARE(ptyLine(pty).twoStopBits, false);
}

void tst_RemoteDevice::unansweredSetting_data() {
    QTest::addColumn<bool>("atOpen");
    QTest::newRow("at the open") << true;
    QTest::newRow("changed while open") << false;
}

void tst_RemoteDevice::unansweredSetting() {
    // ser2net confirms what it has set, whatever the device took (even any
    // baud rate), and leaves 1.5 stop bits unanswered: the one refusal it
    // can be brought to.
    QFETCH(bool, atOpen);
    PtyPair pty;
    Ser2netServer server(pty.slavePath());
    server.start();
    auto device = deviceFor(server.address());
    const CommSettings unanswered = settings("9600,N,8,1.5");
    QElapsedTimer clock;
    // At the open an unanswered setting is an error and leaves the device closed. On an open
    // device, in the other branch, apply() reports it as text and the line stays up.
    if (atOpen) {
        QString detail;
        clock.start();
        QCOMPARE(errorOf([&] { device->open(unanswered); }, &detail),
                 CommErrorNumber::SettingRefused);
        QVERIFY2(detail.contains(u"did not answer the settings 9600,N,8,1.5 within 3 s"_s),
                 qPrintable(detail));
        QVERIFY(!device->isOpen());
    } else {
        // The line starts at 19200 with two stop bits, so the 9600 read from the pty further down
        // can only come from the partly answered change.
        QCOMPARE(errorOf([&] { device->open(settings("19200,N,8,2")); }), 0);
        clock.start();
        const QString refused = device->apply(unanswered);
        QVERIFY2(refused.contains(u"did not answer the settings 9600,N,8,1.5"_s),
                 qPrintable(refused));
        const qint64 took = clock.elapsed();
        // The wait is meant to last 3 s. The lower limit allows 100 ms for timer tolerance, the
        // upper one a second for a busy machine.
        QVERIFY2(took >= 2900 && took < 4000, qPrintable(QString::number(took)));
        // The line stays open and carries data, with what ser2net did
        // answer applied; further changes are refused at once, since gensio
        // would pair the late answer with them.
        QVERIFY(device->isOpen());
        clock.restart();
        QVERIFY(!device->apply(settings("19200,N,8,2")).isEmpty());
        QVERIFY(clock.elapsed() < 500);
        // The change refused just above asked for 19200. The pty still at 9600 shows that it was
        // not sent on.
        QCOMPARE(int(ptyLine(pty).speed), int(B9600));
        QVERIFY(pty.write("still here"_ba));
        QCOMPARE(receive(*device, 10, 10s), "still here"_ba);
        return;
    }
    // Reached by the "at the open" row alone, as the other branch returns before it.
    QVERIFY2(clock.elapsed() >= 2900 && clock.elapsed() < 4000,
             qPrintable(QString::number(clock.elapsed())));
}

void tst_RemoteDevice::serverAnswersOtherwise_data() {
    // A row starts the peer with its arguments and names the error number and the words expected
    // in the detail. Parity 3 is even in RFC 2217, hence the E in the second reason.
    QTest::addColumn<QStringList>("peer"); // rfc2217_peer's arguments
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("reason");
    QTest::newRow("answer-baud 4800")
        << QStringList{u"answer-baud"_s, u"4800"_s} << CommErrorNumber::SettingRefused
        << u"the server answered 4800 baud for 9600 baud"_s;
    QTest::newRow("answer-parity 3")
        << QStringList{u"answer-parity"_s, u"3"_s} << CommErrorNumber::SettingRefused
        << u"the server answered parity E for parity N"_s;
    QTest::newRow("no-rfc2217") << QStringList{u"no-rfc2217"_s} << CommErrorNumber::DeviceFailure
                                << u"the server does not offer RFC 2217"_s;
}

void tst_RemoteDevice::serverAnswersOtherwise() {
    QFETCH(QStringList, peer);
    QFETCH(int, number);
    QFETCH(QString, reason);
    QProcess server;
    server.start(QStringLiteral(RFC2217_PEER), peer);
    // The peer's first line of output is its port, so it has to be read before the address can be
    // built.
    QVERIFY2(server.waitForReadyRead(10000), qPrintable(server.errorString()));
    const QByteArray port = server.readLine().trimmed();
    const auto stop = qScopeGuard([&server] {
        server.kill();
        server.waitForFinished();
    });
    auto device = deviceFor(u"rfc2217://127.0.0.1:%1"_s.arg(QString::fromLatin1(port)));
    QString detail;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(errorOf([&] { device->open(settings("9600,N,8,1")); }, &detail), number);
    QVERIFY2(detail.contains(reason), qPrintable(detail));
    QVERIFY(!device->isOpen());
    // An answer, not the bound: at once.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

void tst_RemoteDevice::serverEndedWhileOpen() {
    PtyPair pty;
    Ser2netServer server(pty.slavePath());
    server.start();
    auto device = deviceFor(server.address());
    QCOMPARE(errorOf([&] { device->open(settings("9600,N,8,1")); }), 0);
    QSignalSpy lost(device.get(), &SerialDevice::lost);
    QVERIFY(pty.write("last words"_ba));
    // The ten bytes must have reached the device before the server stops, or the check after the
    // loss could fail for want of data.
    QTRY_COMPARE(device->bytesAvailable(), 10);
    server.stop();
    QTRY_COMPARE(lost.count(), 1);
    QVERIFY(!device->isOpen());
    // What came before the loss stays readable.
    QCOMPARE(device->read(100), "last words"_ba);
    // The wait gives a second lost signal time to appear; the loss must be reported exactly once.
    QTest::qWait(300);
    QCOMPARE(lost.count(), 1);
}

void tst_RemoteDevice::closeIsBoundedWhenTheServerStopsReading() {
    // Nobody reads the pty, so ser2net stops reading from the network, and
    // telnet's close waits for it for ever: the device takes the socket away.
    PtyPair pty;
    Ser2netServer server(pty.slavePath());
    server.start();
    auto device = deviceFor(server.address());
    QCOMPARE(errorOf([&] { device->open(settings("9600,N,8,1")); }), 0);
    // One connection is counted first, so that the count of 0 after the close means something.
    QCOMPARE(Ser2netServer::connectedClients(server.port()), 1);
    // 16 MiB is more than the buffers on the way can take, so a part stays queued in the device.
    constexpr qint64 kWritten = 16 * 1024 * 1024;
    device->write(QByteArray(kWritten, 'x'));
    // gensio takes what the socket can hold, then no more.
    QTRY_VERIFY(device->bytesToWrite() < kWritten);
    // The queue counts as stalled when two looks 200 ms apart agree. exchange() stores the new
    // count in unsent and returns the one before: 9000000 and then 8500000 differ, so the macro
    // tries again; 8500000 twice ends the wait.
    qint64 unsent = device->bytesToWrite();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QTest::qWait(200);
            const qint64 now = std::exchange(unsent, device->bytesToWrite());
            return now == unsent;
        }(),
        20000);
    // With an empty queue the close would have nothing to be held up by, and the test would prove
    // nothing.
    QVERIFY(unsent > 0);
    QElapsedTimer clock;
    clock.start();
    device->close();
    // The time covers close() and the server's side of the connection going away. This wait is
    // longer than the 3 s checked below, so a close that is slightly late is reported with its
    // time.
    QTRY_COMPARE_WITH_TIMEOUT(Ser2netServer::connectedClients(server.port()), 0, 5000);
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
}

void tst_RemoteDevice::networkGoneIsALoss() {
    // The network goes silent under an idle connection: nftables drops every
    // packet to and from the server's port, so nothing says it is gone.
    if (::geteuid() != 0)
        QSKIP("needs root: drops the server's packets with nftables");
    // The directories are named because sbin is often missing from an ordinary search path.
    const QString nft = QStandardPaths::findExecutable(u"nft"_s, {u"/usr/sbin"_s, u"/sbin"_s});
    QVERIFY2(!nft.isEmpty(),
             "nft is not installed (Debian package nftables; scripts/install-deps)");
    PtyPair pty;
    Ser2netServer server(pty.slavePath());
    server.start();
    auto device = deviceFor(server.address());
    QCOMPARE(errorOf([&] { device->open(settings("9600,N,8,1")); }), 0);
    QSignalSpy lost(device.get(), &SerialDevice::lost);

    // The port in the name keeps the tables of two runs apart, and the cleanup removes just this
    // one.
    const QString table = u"kelvora_test_%1"_s.arg(server.port());
    // Returns an empty string on success and nft's error text on a failing exit code. The whole
    // command goes in as one argument, so no shell sees its braces and semicolons.
    const auto run = [&nft](const QString &command) {
        QProcess process;
        process.start(nft, {command});
        process.waitForFinished(10000);
        return process.exitCode() == 0 ? QString()
                                       : QString::fromUtf8(process.readAllStandardError());
    };
    // The guard is set before the rules are added, so a failed check cannot leave packets being
    // dropped. It was declared after the device and the server, so it runs before they are
    // destroyed and they shut down over a working network.
    const auto cleanUp = qScopeGuard([&] { run(u"delete table inet %1"_s.arg(table)); });
    // On the loopback interface both directions pass the input hook, so one chain is enough: dport
    // matches packets to the server, sport its replies.
    const QString rules =
        u"add table inet %1; add chain inet %1 input { type filter hook input priority 0; }; "
        "add rule inet %1 input tcp dport %2 drop; add rule inet %1 input tcp sport %2 drop"_s
            .arg(table)
            .arg(server.port());
    const QString refused = run(rules);
    QVERIFY2(refused.isEmpty(), qPrintable(refused));

    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 30000);
    QVERIFY(!device->isOpen());
    // Dropped packets give no reset, so the loss has to be found by a timeout. More than 5 s must
    // pass, so that a short silence does not count as a loss.
    QVERIFY2(clock.elapsed() > 5000, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(200);
    QCOMPARE(lost.count(), 1);
}

void tst_RemoteDevice::connectionRefused() {
    // Nothing listens on a port that is free, so the connection is refused, which is reported as
    // NoSuchPort and not as a device failure.
    const quint16 port = Ser2netServer::freePort();
    auto device = deviceFor(u"rfc2217://127.0.0.1:%1"_s.arg(port));
    QString detail;
    QCOMPARE(errorOf([&] { device->open(settings("9600,N,8,1")); }, &detail),
             CommErrorNumber::NoSuchPort);
    qInfo() << detail;
}

void tst_RemoteDevice::silentListenerIsBounded() {
    // The TCP connection is made, but nobody answers the telnet negotiation. The open must
    // therefore give up by its own limit, and with DeviceFailure, since the port does exist.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    auto device = deviceFor(u"rfc2217://127.0.0.1:%1"_s.arg(silent.serverPort()));
    QString detail;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(errorOf([&] { device->open(settings("9600,N,8,1")); }, &detail),
             CommErrorNumber::DeviceFailure);
    const qint64 took = clock.elapsed();
    qInfo() << detail << took;
    QVERIFY2(took >= 2900 && took < 3500, qPrintable(QString::number(took)));
}

void tst_RemoteDevice::ipv6Literal() {
    // Raw TCP to a listener of ours on ::1: the bytes cross, both ways.
    QTcpServer listener;
    QVERIFY2(listener.listen(QHostAddress::LocalHostIPv6, 0), qPrintable(listener.errorString()));
    auto device = deviceFor(u"tcp://[::1]:%1"_s.arg(listener.serverPort()));
    QString detail;
    QCOMPARE(errorOf([&] { device->open(settings("9600,N,8,1")); }, &detail), 0);
    QTRY_VERIFY(listener.hasPendingConnections());
    // The socket is also a child of the listener. It is declared after it and so deleted first,
    // which keeps it from being deleted twice.
    std::unique_ptr<QTcpSocket> peer(listener.nextPendingConnection());
    QVERIFY(peer->peerAddress().isLoopback());
    device->write("over six"_ba);
    QTRY_COMPARE(peer->bytesAvailable(), 8);
    QCOMPARE(peer->readAll(), "over six"_ba);
    peer->write("and back"_ba);
    // The peer's write goes out through the event loop, which receive() runs while it waits.
    QCOMPARE(receive(*device, 8, 10s), "and back"_ba);

    // Nothing listens on ::1 at this port once the listener is gone.
    const quint16 port = listener.serverPort();
    peer.reset();
    device->close();
    listener.close();
    auto refused = deviceFor(u"rfc2217://[::1]:%1"_s.arg(port));
    QCOMPARE(errorOf([&] { refused->open(settings("9600,N,8,1")); }, &detail),
             CommErrorNumber::NoSuchPort);
    QVERIFY2(detail.contains(u"connecting to ::1 port %1"_s.arg(port)), qPrintable(detail));
}

void tst_RemoteDevice::unknownHost() {
    // The .invalid domain is reserved and does not resolve, so this fails at the name lookup and
    // not at the connection.
    auto device = deviceFor(u"rfc2217://kelvora-no-such-host.invalid:2000"_s);
    QString detail;
    QCOMPARE(errorOf([&] { device->open(settings("9600,N,8,1")); }, &detail),
             CommErrorNumber::NoSuchPort);
    qInfo() << detail;
}

void tst_RemoteDevice::silentNameServerIsBounded() {
    // The open runs in a process of its own, in a mount namespace whose
    // /etc/resolv.conf names a name server of ours that never answers.
    if (::geteuid() != 0)
        QSKIP("needs root: mounts a resolver configuration of its own in a mount namespace");
    // An address of its own in 127/8, so that another run at the same time
    // (the sanitizer build, say) does not hold port 53 on it already.
    QUdpSocket silent;
    QHostAddress nameServer;
    for (quint32 attempt = 0; attempt < 64 && nameServer.isNull(); ++attempt) {
        const quint32 host = 0x7f4d0000u | ((quint32(::getpid()) * 64 + attempt) & 0xfffeu) | 1u;
        if (silent.bind(QHostAddress(host), 53))
            nameServer = QHostAddress(host);
    }
    QVERIFY2(!nameServer.isNull(), qPrintable(silent.errorString()));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile resolvConf(dir.filePath(u"resolv.conf"_s));
    QVERIFY(resolvConf.open(QIODevice::WriteOnly));
    // The resolver itself would wait 5 s for an answer and then try again, so a failure after 3 s
    // must come from the limit of the open.
    resolvConf.write("nameserver " + nameServer.toString().toLatin1() +
                     "\noptions timeout:5 attempts:2\n");
    // Closing writes out the buffered text before the other process reads the file.
    resolvConf.close();

    QProcess open;
    // The address is added to a copy of the present environment, so the child keeps its other
    // variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"KELVORA_COM1"_s, u"rfc2217://kelvora-lookup-test.example:2000"_s);
    open.setProcessEnvironment(environment);
    open.start(QStringLiteral(WITH_RESOLVER), {resolvConf.fileName(), QStringLiteral(OPEN_PORT)});
    QVERIFY2(open.waitForFinished(30000), qPrintable(open.errorString()));
    const QString answer = QString::fromUtf8(open.readAllStandardOutput()).trimmed();
    QVERIFY2(open.exitCode() == 0, qPrintable(QString::fromUtf8(open.readAllStandardError())));
    // The answer is the error number, the milliseconds taken and then the message, separated by
    // spaces. The size is checked before the parts are indexed.
    const QStringList parts = answer.split(u' ');
    QVERIFY2(parts.size() > 2, qPrintable(answer));
    QCOMPARE(parts[0].toInt(), CommErrorNumber::DeviceFailure);
    const int took = parts[1].toInt();
    QVERIFY2(took >= 2900 && took < 4000, qPrintable(answer));
    QVERIFY2(answer.contains(u"no answer from the name server for \"kelvora-lookup-test.example\""
                             " within 3 s"_s),
             qPrintable(answer));
    // It did ask ours.
    QVERIFY(silent.hasPendingDatagrams());
}

void tst_RemoteDevice::secondClientIsRefused_data() {
    QTest::addColumn<int>("accepter");
    QTest::newRow("rfc2217") << int(Accepter::Rfc2217);
    QTest::newRow("tcp") << int(Accepter::RawTcp);
}

void tst_RemoteDevice::secondClientIsRefused() {
    // ser2net closes a second connection to a port in use, over raw TCP
    // after sending "Port already in use".
    QFETCH(int, accepter);
    PtyPair pty;
    Ser2netServer server(pty.slavePath(), Accepter(accepter));
    server.start();
    auto first = deviceFor(server.address());
    QCOMPARE(errorOf([&] { first->open(settings("9600,N,8,1")); }), 0);
    auto second = deviceFor(server.address());
    QString detail;
    // The spies are in place before the open, so a signal sent while it is failing is counted too.
    QSignalSpy lost(second.get(), &SerialDevice::lost);
    QSignalSpy readyRead(second.get(), &SerialDevice::readyRead);
    QCOMPARE(errorOf([&] { second->open(settings("9600,N,8,1")); }, &detail),
             CommErrorNumber::PortAlreadyOpen);
    QVERIFY2(detail.contains(u"closed the connection during the open"_s), qPrintable(detail));
    QVERIFY(!second->isOpen());

    // The first keeps its line, and the second shows nothing of what the
    // server told it.
    first->write("still mine"_ba);
    QCOMPARE(pty.readWhileRunning(10, 10s), "still mine"_ba);
    // Over raw TCP the server's "Port already in use" arrives like ordinary data, so it must be
    // discarded when the open fails.
    QCOMPARE(second->bytesAvailable(), 0);
    QCOMPARE(readyRead.count(), 0);
    QCOMPARE(lost.count(), 0);
}

void tst_RemoteDevice::rawTcpSaysSettingsAreNotApplied() {
    PtyPair pty;
    Ser2netServer server(pty.slavePath(), Accepter::RawTcp);
    server.start();
    auto device = deviceFor(server.address());
    QCOMPARE(errorOf([&] { device->open(settings("115200,N,8,2")); }), 0);
    // The open succeeds although raw TCP has no way to carry line settings; note() is where the
    // user can learn that they had no effect.
    QVERIFY2(device->note().contains(u"115200,N,8,2 is not applied"_s), qPrintable(device->note()));
}

// The tests get a QCoreApplication, whose event loop they need, without a display. The moc output
// is included below because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_RemoteDevice)
#include "tst_remotedevice.moc"
