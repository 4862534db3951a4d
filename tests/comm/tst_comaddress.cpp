// What a COM entry is taken for: a device path, an RFC 2217 or raw TCP port
// on a server, or an address refused with its reason.

#include "comm/ComAddress.h"
#include "comm/PortKind.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Runs address strings through parseComAddress() and the lookup portKindOf(), and holds the help
// text to the same table of kinds. Qt Test calls a slot once for each row its _data partner adds.
// Here the row's name is the address itself: reads(), refuses() and kindsOfPort() take their input
// from QTest::currentDataTag(), so renaming a row changes what is tested.
class tst_ComAddress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void kindsOfPort_data();
    void kindsOfPort();
    void helpListsEveryKind();
};

void tst_ComAddress::reads_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // The kind is stored as an int because the column is declared as one; Qt Test wants each value
    // streamed to have its column's type.
    const auto row = [](const char *text, ComAddress::Kind kind, const char *host, int port) {
        QTest::newRow(text) << int(kind) << QString::fromLatin1(host) << port;
    };
    row("/dev/ttyUSB0", ComAddress::Kind::Device, "", 0);
    row("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", ComAddress::Kind::Device, "", 0);
    row("rfc2217://lab-pi.local:2000", ComAddress::Kind::Rfc2217, "lab-pi.local", 2000);
    row("rfc2217://192.168.1.20:7000", ComAddress::Kind::Rfc2217, "192.168.1.20", 7000);
    // The scheme is matched without regard to case, yet reads() wants address.text to keep the
    // capitals as typed.
    row("RFC2217://router:1", ComAddress::Kind::Rfc2217, "router", 1);
    // The highest port there is; 65536 is among the refused.
    row("tcp://10.0.0.5:65535", ComAddress::Kind::RawTcp, "10.0.0.5", 65535);
    // The brackets keep the address's own colons apart from the one before the port, and are not
    // part of the host: "[::1]" gives "::1".
    row("tcp://[::1]:3000", ComAddress::Kind::RawTcp, "::1", 3000);
    row("rfc2217://[fe80::1:2]:2217", ComAddress::Kind::Rfc2217, "fe80::1:2", 2217);
}

void tst_ComAddress::reads() {
    QFETCH(int, kind);
    QFETCH(QString, host);
    QFETCH(int, port);
    const ComAddress address = parseComAddress(QString::fromLatin1(QTest::currentDataTag()));
    // Comes first, so that an address wrongly refused fails with its reason instead of a bare
    // difference of numbers.
    QVERIFY2(address.problem.isEmpty(), qPrintable(address.problem));
    QCOMPARE(int(address.kind), kind);
    QCOMPARE(address.host, host);
    QCOMPARE(int(address.port), port);
    QCOMPARE(address.text, QString::fromLatin1(QTest::currentDataTag()));
}

void tst_ComAddress::refuses_data() {
    QTest::addColumn<QString>("why"); // a part of the reason
    const auto row = [](const char *text, const char *why) {
        QTest::newRow(text) << QString::fromLatin1(why);
    };
    row("ttyUSB0", "device path");
    // A host and port without a scheme are not guessed to be TCP.
    row("127.0.0.1:2000", "device path");
    row("ftp://host:21", "unknown scheme \"ftp\"");
    row("telnet://host:23", "unknown scheme \"telnet\"");
    // No colon at all is "no port"; a colon with nothing after it is an empty port, quoted as
    // such.
    row("rfc2217://host", "no port");
    row("rfc2217://host:", "port \"\"");
    row("rfc2217://host:0", "port \"0\"");
    row("rfc2217://host:65536", "port \"65536\"");
    row("tcp://host:20x0", "port \"20x0\"");
    // All that follows the colon is taken as the port, so a path makes it unreadable.
    row("tcp://host:2000/path", "port \"2000/path\"");
    row("rfc2217://:2000", "\"\" is not a host");
    row("rfc2217://bad_host:2000", "\"bad_host\" is not a host");
    row("rfc2217://user@host:2000", "\"user@host\" is not a host");
    row("rfc2217://-host:2000", "\"-host\" is not a host");
    row("tcp://::1:3000", "is not a host");
    row("tcp://[::1:3000", "brackets");
    // After the closing bracket a colon must follow.
    row("tcp://[::1]3000", "brackets");
    row("tcp://[not-v6]:3000", "\"not-v6\" is not an IPv6 address");
    // Brackets are for IPv6 alone, even around a good IPv4 address.
    row("tcp://[127.0.0.1]:3000", "is not an IPv6 address");
}

void tst_ComAddress::refuses() {
    QFETCH(QString, why);
    const QString text = QString::fromLatin1(QTest::currentDataTag());
    const ComAddress address = parseComAddress(text);
    QCOMPARE(int(address.kind), int(ComAddress::Kind::Invalid));
    QVERIFY2(address.problem.contains(why), qPrintable(address.problem));
    QCOMPARE(address.text, text);
}

// What the table says of each kind, looked up by an address of it.
void tst_ComAddress::kindsOfPort_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("settings");
    QTest::addColumn<bool>("lines");
    QTest::addColumn<int>("reconnect");
    const auto row = [](const char *address, ComAddress::Kind kind, bool settings, bool lines,
                        PortKind::Reconnect reconnect) {
        QTest::newRow(address) << int(kind) << settings << lines << int(reconnect);
    };
    row("/dev/ttyUSB0", ComAddress::Kind::Device, true, true, PortKind::Reconnect::WatchFile);
    row("rfc2217://lab:2000", ComAddress::Kind::Rfc2217, true, true, PortKind::Reconnect::Backoff);
    // Raw TCP has no way to pass on a baud rate or a control line, unlike RFC 2217.
    row("tcp://lab:3000", ComAddress::Kind::RawTcp, false, false, PortKind::Reconnect::Backoff);
}

void tst_ComAddress::kindsOfPort() {
    QFETCH(int, kind);
    QFETCH(bool, settings);
    QFETCH(bool, lines);
    QFETCH(int, reconnect);
    const PortKind *found = portKindOf(QString::fromLatin1(QTest::currentDataTag()));
    // Ends the test on null, before found is dereferenced.
    QVERIFY(found);
    QCOMPARE(int(found->kind), kind);
    QCOMPARE(found->carriesSettings, settings);
    QCOMPARE(found->carriesLines, lines);
    QCOMPARE(int(found->reconnect), reconnect);
    QVERIFY(!portKindOf(u"ftp://lab:21"_s));
}

void tst_ComAddress::helpListsEveryKind() {
    QCOMPARE(addressForms(), u"a device path, rfc2217://HOST:PORT or tcp://HOST:PORT"_s);
    for (const PortKind &kind : portKinds()) {
        QVERIFY(addressForms().contains(kind.form));
        if (!kind.scheme.isEmpty())
            QCOMPARE(int(parseComAddress(kind.scheme + u"://h:1"_s).kind), int(kind.kind));
    }
}

QTEST_GUILESS_MAIN(tst_ComAddress)
#include "tst_comaddress.moc"
