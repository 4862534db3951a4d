// The settings string parser: what it reads, and the 380 for all it cannot.

#include "comm/CommSettings.h"
#include "comm/SerialControl.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Puts a table of settings strings through parseCommSettings() and checks either the four fields
// read or the number of the CommError thrown. good() and bad() fill the same columns, and parse()
// folds both outcomes into one number, so that a single comparison tells whether a row went as
// planned. Strings that read are also written out by commSettingsText() and parsed again, which
// must give equal settings.
class tst_CommSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
};

namespace {
using Parity = CommSettings::Parity;
using Stop = CommSettings::StopBits;
// Serves as "no error": got starts with it and only a caught CommError changes it.
constexpr int kRead = 0;

// A string that reads, and what it reads as.
struct GoodCase {
    const char *text = "";
    int baud = 0;
    Parity parity = Parity::None;
    int dataBits = 0;
    Stop stopBits = Stop::One;
};
} // namespace

void tst_CommSettings::parse_data() {
    QTest::addColumn<QString>("text"); // ␠ stands for a space
    QTest::addColumn<int>("number");   // 0: read; otherwise the error number
    QTest::addColumn<int>("baud");
    QTest::addColumn<char>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits"); // CommSettings::StopBits

    const auto good = [](const GoodCase &c) {
        QTest::newRow(c.text) << QString::fromUtf8(c.text) << kRead << c.baud << char(c.parity)
                              << c.dataBits << int(c.stopBits);
    };
    // The zeros only fill the columns, since a row needs a value for each; parse() returns before
    // it looks at them.
    const auto bad = [](const char *text) {
        // An empty string would leave the row without a name in the test's output.
        QTest::newRow(*text ? text : "(empty)")
            << QString::fromUtf8(text) << CommErrorNumber::InvalidPropertyValue << 0 << '\0' << 0
            << 0;
    };

    good({.text = "9600,N,8,1",
          .baud = 9600,
          .parity = Parity::None,
          .dataBits = 8,
          .stopBits = Stop::One});
    good({.text = "115200,O,7,2",
          .baud = 115200,
          .parity = Parity::Odd,
          .dataBits = 7,
          .stopBits = Stop::Two});
    good({.text = "300,E,5,1.5",
          .baud = 300,
          .parity = Parity::Even,
          .dataBits = 5,
          .stopBits = Stop::OneAndHalf});
    good({.text = "1200,M,6,1",
          .baud = 1200,
          .parity = Parity::Mark,
          .dataBits = 6,
          .stopBits = Stop::One});
    good({.text = "2400,S,8,2",
          .baud = 2400,
          .parity = Parity::Space,
          .dataBits = 8,
          .stopBits = Stop::Two});
    good({.text = "43000,N,8,1",
          .baud = 43000,
          .parity = Parity::None,
          .dataBits = 8,
          .stopBits = Stop::One});
    good({.text = "56000,N,8,1",
          .baud = 56000,
          .parity = Parity::None,
          .dataBits = 8,
          .stopBits = Stop::One});
    // The lowest rate that reads; 0 is refused below.
    good({.text = "1,N,8,1",
          .baud = 1,
          .parity = Parity::None,
          .dataBits = 8,
          .stopBits = Stop::One});
    // The most a 32-bit int holds; one more is refused below.
    good({.text = "2147483647,N,8,1",
          .baud = 2147483647,
          .parity = Parity::None,
          .dataBits = 8,
          .stopBits = Stop::One});
    // A leading zero is dropped and does not make the number octal.
    good({.text = "09600,N,8,1",
          .baud = 9600,
          .parity = Parity::None,
          .dataBits = 8,
          .stopBits = Stop::One});
    good({.text = "9600,n,8,1",
          .baud = 9600,
          .parity = Parity::None,
          .dataBits = 8,
          .stopBits = Stop::One});
    good({.text = "9600,e,7,1",
          .baud = 9600,
          .parity = Parity::Even,
          .dataBits = 7,
          .stopBits = Stop::One});
    // Blanks around a field, as typed into an editable list, are dropped.
    good({.text = "␠9600,N,8,1",
          .baud = 9600,
          .parity = Parity::None,
          .dataBits = 8,
          .stopBits = Stop::One});
    // Spaces and tabs go from both sides of a field: "9600 ", " N ", "8\t" and "\t1" read as 9600,
    // N, 8 and 1.
    good({.text = "9600␠,␠N␠,8\t,\t1",
          .baud = 9600,
          .parity = Parity::None,
          .dataBits = 8,
          .stopBits = Stop::One});

    bad("");
    bad("9600");
    bad("9600,N,8");
    bad("9600,N,8,1,");
    bad("9600,N,8,1,1");
    bad(",N,8,1");
    bad("9600,,8,1");
    bad("9600,N,,1");
    bad("9600,N,8,");
    // A field of blanks only is empty once trimmed, and fails as the empty one does.
    bad("␠,N,8,1");
    bad("0,N,8,1");
    bad("-9600,N,8,1");
    bad("+9600,N,8,1");
    // Only blanks around a field are dropped, not those inside it.
    bad("96␠00,N,8,1");
    bad("9600.0,N,8,1");
    bad("9600.5,N,8,1");
    bad("1e4,N,8,1");
    bad("abc,N,8,1");
    bad("2147483648,N,8,1");
    // Too large for 64 bits as well, so a wider integer type would not let it through.
    bad("99999999999999999999,N,8,1");
    // Full-width digits are digits to Unicode, but not to this parser.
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
    // 1.5 reads, but 1.0 and 2.0 do not, though equal in value to 1 and 2.
    bad("9600,N,8,1.0");
    bad("9600,N,8,2.0");
    // A decimal comma splits 1,5 in two and makes five fields.
    bad("9600,N,8,1,5");
    bad("9600;N;8;1");
}

void tst_CommSettings::parse() {
    QFETCH(QString, text);
    QFETCH(int, number);
    // Done before parsing and before the detail is searched, as both need the real spaces.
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
    // The detail goes into the message, so a good row that was refused shows why.
    QVERIFY2(got == number, qPrintable(u"gave %1 (%2)"_s.arg(got).arg(detail)));
    if (number != kRead) {
        // The detail quotes what could not be read.
        QVERIFY2(detail.contains(text), qPrintable(detail));
        return;
    }
    // QTEST compares with the row's value in the named column; the casts match the types the
    // columns were declared with.
    QTEST(parsed.baud, "baud");
    QTEST(char(parsed.parity), "parity");
    QTEST(parsed.dataBits, "dataBits");
    QTEST(int(parsed.stopBits), "stopBits");
    // Written as text, the settings read back the same.
    QVERIFY(parseCommSettings(commSettingsText(parsed)) == parsed);
}

QTEST_GUILESS_MAIN(tst_CommSettings)
#include "tst_commsettings.moc"
