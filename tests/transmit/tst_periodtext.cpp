// Reading the auto-send period from the period field's text.

#include "transmit/PeriodText.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Feeds texts to periodFromText and compares what comes back with a table: either a period from 0
// to 32767 or no value at all. The in and out helpers in reads_data add one row each, and reads
// runs once per row. Together the rows pin down that spaces, tabs and line feeds are passed over,
// reading stops at the first character that cannot belong to the number, a half rounds to the even
// neighbour, and the range is judged after rounding.
class tst_PeriodText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reads_data();
    void reads();
};

void tst_PeriodText::reads_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inRange");
    QTest::addColumn<int>("period");

    const auto in = [](const char *name, const QString &text, int period) {
        QTest::newRow(name) << text << true << period;
    };
    const auto out = [](const char *name, const QString &text) {
        QTest::newRow(name) << text << false << 0;
    };

    in("500", u"500"_s, 500);
    in("500ms", u"500ms"_s, 500);
    in("1 000", u"1 000"_s, 1000);
    in("1000", u"1000"_s, 1000);
    in("1.5", u"1.5"_s, 2);
    in("2.5", u"2.5"_s, 2);
    in("3.5", u"3.5"_s, 4);
    in("0.5", u"0.5"_s, 0);
    in("2.4", u"2.4"_s, 2);
    in("2.6", u"2.6"_s, 3);
    in("2.50", u"2.50"_s, 2);
    // A double would hold this as exactly 2.5 and round it to 2, so digits past its precision have
    // to count.
    in("2.5000000000000001", u"2.5000000000000001"_s, 3);
    in("0.49999999999999999999", u"0.49999999999999999999"_s, 0);
    in("0.50000000000000000001", u"0.50000000000000000001"_s, 1);
    in("abc", u"abc"_s, 0);
    in("(empty)", u""_s, 0);
    in("0.4", u"0.4"_s, 0);
    in("0", u"0"_s, 0);
    in(".", u"."_s, 0);
    in(".6", u".6"_s, 1);
    in("7.", u"7."_s, 7);
    in("-", u"-"_s, 0);
    in("-0", u"-0"_s, 0);
    // Rounds to zero and so is in range, whereas -0.6 below rounds to -1 and is out.
    in("-0.5", u"-0.5"_s, 0);
    in("-0.4", u"-0.4"_s, 0);
    in("+42", u"+42"_s, 42);
    in("\\t 1\\n2 . 5 x", u"\t 1\n2 . 5 x"_s, 12);
    in("  250", u"  250"_s, 250);
    in("1e3", u"1e3"_s, 1);
    in("0x10", u"0x10"_s, 0);
    in("12,5", u"12,5"_s, 12);
    in("1.2.3", u"1.2.3"_s, 1);
    in("4-5", u"4-5"_s, 4);
    in("+-5", u"+-5"_s, 0);
    in("\\r5 (carriage return ends the number)", u"\r5"_s, 0);
    in("\\u00a05 (no-break space ends the number)", u"\u00a05"_s, 0);
    in("\\uff15 (full-width 5)", u"\uff15"_s, 0);
    in("32767", u"32767"_s, 32767);
    in("32766.5", u"32766.5"_s, 32766);
    in("32767.4999", u"32767.4999"_s, 32767);
    in("000...0001 (1000 zeros)", QString(1000, u'0') + u"1"_s, 1);
    in("1.000...0001 (1000 zeros)", u"1."_s + QString(1000, u'0') + u"1"_s, 1);
    in("2.5000...0001 (1000 zeros)", u"2.5"_s + QString(1000, u'0') + u"1"_s, 3);

    out("-3", u"-3"_s);
    out("- 3", u"- 3"_s);
    out("-0.6", u"-0.6"_s);
    // The half goes to the even 32768, one past the top, while 32766.5 above goes down to 32766.
    out("32767.5", u"32767.5"_s);
    out("32768", u"32768"_s);
    out("65536", u"65536"_s);
    out("4294967296", u"4294967296"_s);
    out("99999999999999999999", u"99999999999999999999"_s);
    out("1000 nines", QString(1000, u'9'));
    out("-1000 nines", u"-"_s + QString(1000, u'9'));
}

void tst_PeriodText::reads() {
    QFETCH(QString, text);
    QFETCH(bool, inRange);
    QFETCH(int, period);

    const std::optional<qint16> read = periodFromText(text);
    // Checked first, because reading an empty optional is undefined; QCOMPARE returns from the
    // function on a mismatch.
    QCOMPARE(read.has_value(), inRange);
    if (inRange)
        QCOMPARE(int(*read), period);
}

QTEST_APPLESS_MAIN(tst_PeriodText)
#include "tst_periodtext.moc"
