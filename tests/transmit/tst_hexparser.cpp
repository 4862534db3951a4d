// The hex text parser: its table of texts, and the digit values at and beside
// each range.

#include "transmit/HexParser.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Each parse is checked twice: the returned count of bytes read, and the array's content. The two
// differ when nothing is read, as the count is then 0 while the array holds a single zero byte.
class tst_HexParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parses_data();
    void parses();
    void replacesWhatTheArrayHeld();
    void readsTextsBeyond16Bits();
    void stopsLateInLongText();
    void digitValue_data();
    void digitValue();
    void digitValueLooksAtFirstCharacterOnly();
};

// The column names and types must match the QFETCH lines in parses().
void tst_HexParser::parses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("bytes");

    // The expected bytes come from Qt's own hex decoder, so the parser is not checked against
    // itself.
    const auto row = [](const char *name, const QString &text, int count, const char *hex) {
        QTest::newRow(name) << text << count << QByteArray::fromHex(hex);
    };
    // Count 0 goes with "00" here and in the other rows that read nothing; "00" with count 1
    // further down is a real zero byte.
    row("(empty)", u""_s, 0, "00");
    row(" ", u" "_s, 0, "00");
    row("1", u"1"_s, 0, "00");
    row("12", u"12"_s, 1, "12");
    row("1 2", u"1 2"_s, 1, "12");
    row("12 34", u"12 34"_s, 2, "1234");
    row("1234", u"1234"_s, 2, "1234");
    // Spaces are skipped even between the two digits of a pair, so this gives 0x12 0x34 just as
    // "1234" does.
    row("1 2 3 4", u"1 2 3 4"_s, 2, "1234");
    // The odd digit at the end yields no byte: "12" is read and "3" is dropped.
    row("123", u"123"_s, 1, "12");
    row("12 3", u"12 3"_s, 1, "12");
    row("12345", u"12345"_s, 2, "1234");
    row("1G", u"1G"_s, 0, "00");
    row("G1", u"G1"_s, 0, "00");
    row("G", u"G"_s, 0, "00");
    // A character that is neither digit nor space ends the reading; the valid "34" after it is not
    // picked up.
    row("12 zz 34", u"12 zz 34"_s, 1, "12");
    row("12 34 zz", u"12 34 zz"_s, 2, "1234");
    row("  AB  cd  ", u"  AB  cd  "_s, 2, "abcd");
    row("12 34 ", u"12 34 "_s, 2, "1234");
    row("0a0B", u"0a0B"_s, 2, "0a0b");
    row("FF 00", u"FF 00"_s, 2, "ff00");
    row("00", u"00"_s, 1, "00");
    // No prefix is understood: "0" is a digit but "x" is not, so the first pair already fails.
    row("0x12", u"0x12"_s, 0, "00");
    row("12\\t34", u"12\t34"_s, 1, "12");
    row("12\\n34", u"12\n34"_s, 1, "12");
    row("12,34", u"12,34"_s, 1, "12");
    // A pair broken at its second character adds nothing, not even the 3, and "45" is not reached.
    row("12 3z 45", u"12 3z 45"_s, 1, "12");
    row("12 z", u"12 z"_s, 1, "12"); // a lone last character, digit or not, is just ignored
    row("12 \\u00a034 (no-break space)", u"12 \u00a034"_s, 1, "12");
    row("\\u3000 12 (ideographic space)", u"\u300012"_s, 0, "00");
    row("\\uff11\\uff12 (full-width 12)", u"\uff11\uff12"_s, 0, "00");
    row("12 \\uff13\\uff14", u"12 \uff13\uff14"_s, 1, "12");
    row("\\U0001F600 12 (surrogate pair)", u"\U0001F60012"_s, 0, "00");
    row("ab cd ef 01 23 45 67 89", u"ab cd ef 01 23 45 67 89"_s, 8, "abcdef0123456789");
}

void tst_HexParser::parses() {
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QByteArray, bytes);

    QByteArray parsed;
    QCOMPARE(strHexToByteArray(text, parsed), count);
    QCOMPARE(parsed, bytes);
}

// The array starts with six bytes, so leftovers would show as a wrong size or content, both when
// nothing is read and when one byte is.
void tst_HexParser::replacesWhatTheArrayHeld() {
    QByteArray parsed = QByteArray::fromHex("deadbeefcafe");
    QCOMPARE(strHexToByteArray(u"7"_s, parsed), 0);
    QCOMPARE(parsed, QByteArray(1, '\0'));

    parsed = QByteArray::fromHex("deadbeefcafe");
    QCOMPARE(strHexToByteArray(u"01"_s, parsed), 1);
    QCOMPARE(parsed, QByteArray::fromHex("01"));
}

void tst_HexParser::readsTextsBeyond16Bits() {
    // 200000 characters: far past what a 16-bit length could count.
    QString text;
    QByteArray expected;
    for (int i = 0; i < 100000; ++i) {
        // Steps of 7 modulo 256 pass through all byte values: 3, 10, 17 and so on, with 255 at i =
        // 36 and then 6.
        const auto b = quint8(i * 7 + 3);
        text += QString::asprintf("%02x", b);
        expected += char(b);
    }
    QCOMPARE(text.size(), 200000);

    QByteArray parsed;
    QCOMPARE(strHexToByteArray(text, parsed), 100000);
    QCOMPARE(parsed, expected);

    // With spaces, and a lone digit at the end.
    QString spaced;
    for (int i = 0; i < 40000; ++i)
        spaced += u"A5 "_s;
    spaced += u'7';
    // 120001 characters, parsed into the array that still holds the 100000 bytes from above. The
    // final 7 has no partner and adds no byte.
    QCOMPARE(strHexToByteArray(spaced, parsed), 40000);
    QCOMPARE(parsed, QByteArray(40000, char(0xA5)));
}

void tst_HexParser::stopsLateInLongText() {
    // A non-digit past the 16-bit boundary ends reading there, not before.
    QString text(70000, u'1');
    // Index 50001 is the second half of the pair that starts at 50000, so that pair is lost as a
    // whole.
    text[50001] = u'x';
    QByteArray parsed;
    // The 50000 digits before the broken pair make 25000 bytes of 0x11.
    QCOMPARE(strHexToByteArray(text, parsed), 25000);
    QCOMPARE(parsed, QByteArray(25000, char(0x11)));
}

// The rows sit on both sides of each range: "/" and ":" around 0-9, "@" and "G" around A-F, "`"
// and "g" around a-f.
void tst_HexParser::digitValue_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<int>("value");

    const auto row = [](const QString &c, int value) {
        QTest::newRow(qUtf8Printable(c)) << c << value;
    };
    row(u"/"_s, -1);
    row(u"0"_s, 0);
    row(u"5"_s, 5);
    row(u"9"_s, 9);
    row(u":"_s, -1);
    row(u"@"_s, -1);
    row(u"A"_s, 10);
    row(u"C"_s, 12);
    row(u"F"_s, 15);
    row(u"G"_s, -1);
    row(u"`"_s, -1);
    row(u"a"_s, 10);
    row(u"c"_s, 12);
    row(u"f"_s, 15);
    row(u"g"_s, -1);
    row(u" "_s, -1);
    row(u"x"_s, -1);
    row(u"\uff10"_s, -1); // full-width 0
    row(u"\uff21"_s, -1); // full-width A
    row(u"\u0660"_s, -1); // Arabic-Indic 0
    row(u"\u0130"_s, -1);
    // 0x30 + 0x100 is 0x130; cut down to one byte it would be 0x30 and pass for the digit 0.
    row(QString(QChar(u'0' + 0x100)), -1); // a code whose low byte is "0"
    row(QString(QChar(u'a' + 0xff00)), -1);
    // row() names each row after its character, so the empty string is added by hand with a name
    // of its own.
    QTest::newRow("(empty)") << QString() << -1;
}

void tst_HexParser::digitValue() {
    QFETCH(QString, character);
    QFETCH(int, value);
    QCOMPARE(int(ConvertHexChr(character)), value);
}

// The second character changes nothing either way: "z" does not spoil the 15 of "f", and "5" does
// not rescue "z".
void tst_HexParser::digitValueLooksAtFirstCharacterOnly() {
    QCOMPARE(int(ConvertHexChr(u"fz"_s)), 15);
    QCOMPARE(int(ConvertHexChr(u"z5"_s)), -1);
}

// Runs without an application object; these tests are plain function calls and need no event loop.
QTEST_APPLESS_MAIN(tst_HexParser)
#include "tst_hexparser.moc"
