// The settings string parser: what it reads, and the 380 for all it cannot.

#include "comm/CommSettings.h"
#include "comm/SerialControl.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_CommSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
};

namespace {
using Parity = CommSettings::Parity;
using Stop = CommSettings::StopBits;
constexpr int kRead = 0;
} // namespace

void tst_CommSettings::parse_data() {
    QTest::addColumn<QString>("text"); // ␠ stands for a space
    QTest::addColumn<int>("number");   // 0: read; otherwise the error number
    QTest::addColumn<int>("baud");
    QTest::addColumn<char>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits"); // CommSettings::StopBits

    const auto good = [](const char *text, int baud, Parity parity, int data, Stop stop) {
        QTest::newRow(text) << QString::fromUtf8(text) << kRead << baud << char(parity) << data
                            << int(stop);
    };
    const auto bad = [](const char *text) {
        QTest::newRow(*text ? text : "(empty)")
            << QString::fromUtf8(text) << CommErrorNumber::InvalidPropertyValue << 0 << '\0' << 0
            << 0;
    };

    good("9600,N,8,1", 9600, Parity::None, 8, Stop::One);
    good("115200,O,7,2", 115200, Parity::Odd, 7, Stop::Two);
    good("300,E,5,1.5", 300, Parity::Even, 5, Stop::OneAndHalf);
    good("1200,M,6,1", 1200, Parity::Mark, 6, Stop::One);
    good("2400,S,8,2", 2400, Parity::Space, 8, Stop::Two);
    good("43000,N,8,1", 43000, Parity::None, 8, Stop::One);
    good("56000,N,8,1", 56000, Parity::None, 8, Stop::One);
    good("1,N,8,1", 1, Parity::None, 8, Stop::One);
    good("2147483647,N,8,1", 2147483647, Parity::None, 8, Stop::One);
    good("09600,N,8,1", 9600, Parity::None, 8, Stop::One);
    good("9600,n,8,1", 9600, Parity::None, 8, Stop::One);
    good("9600,e,7,1", 9600, Parity::Even, 7, Stop::One);
    // Blanks around a field, as typed into an editable list, are dropped.
    good("␠9600,N,8,1", 9600, Parity::None, 8, Stop::One);
    good("9600␠,␠N␠,8\t,\t1", 9600, Parity::None, 8, Stop::One);

    bad("");
    bad("9600");
    bad("9600,N,8");
    bad("9600,N,8,1,");
    bad("9600,N,8,1,1");
    bad(",N,8,1");
    bad("9600,,8,1");
    bad("9600,N,,1");
    bad("9600,N,8,");
    bad("␠,N,8,1");
    bad("0,N,8,1");
    bad("-9600,N,8,1");
    bad("+9600,N,8,1");
    bad("96␠00,N,8,1");
    bad("9600.0,N,8,1");
    bad("9600.5,N,8,1");
    bad("1e4,N,8,1");
    bad("abc,N,8,1");
    bad("2147483648,N,8,1");
    bad("99999999999999999999,N,8,1");
    bad("９６００,N,8,1");
    bad("9600,X,8,1");
    bad("9600,NO,8,1");
    bad("9600,None,8,1");
    bad("9600,N,4,1");
    bad("9600,N,9,1");
    bad("9600,N,-8,1");
    bad("9600,N,8.0,1");
    bad("9600,N,8,0");
    bad("9600,N,8,3");
    bad("9600,N,8,1.0");
    bad("9600,N,8,2.0");
    bad("9600,N,8,1,5");
    bad("9600;N;8;1");
}

void tst_CommSettings::parse() {
    QFETCH(QString, text);
    QFETCH(int, number);
    text.replace(u"␠"_s, u" "_s);

    CommSettings parsed;
    int got = kRead;
    QString detail;
    try {
        parsed = parseCommSettings(text);
    } catch (const CommError &error) {
        got = error.number;
        detail = error.detail;
    }
    QVERIFY2(got == number, qPrintable(u"gave %1 (%2)"_s.arg(got).arg(detail)));
    if (number != kRead) {
        // The detail quotes what could not be read.
        QVERIFY2(detail.contains(text), qPrintable(detail));
        return;
    }
    QTEST(parsed.baud, "baud");
    QTEST(char(parsed.parity), "parity");
    QTEST(parsed.dataBits, "dataBits");
    QTEST(int(parsed.stopBits), "stopBits");
    // Written as text, the settings read back the same.
    QVERIFY(parseCommSettings(commSettingsText(parsed)) == parsed);
}

QTEST_GUILESS_MAIN(tst_CommSettings)
#include "tst_commsettings.moc"
