/*
 * Fills the current Qt Test data table, so a test's _data function has to make the call, and the
 * test then fetches the columns by the names given here. Outgoing rows pair tagged pieces with the
 * bytes expected on the line. Incoming rows give arrivals in hex, either alone, where the same
 * bytes are to be read back, or with the text they decode to. The functions are inline so that
 * several sources can include them.
 */
#pragma once

// Data tables that the pty tests of MSComm and its Windows build under Wine
// share: what goes out, what comes in.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

using namespace Qt::StringLiterals;

inline void writesInOrderTable() {
    QTest::addColumn<QStringList>("pieces"); // "t:" text, "b:" bytes in hex
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("t:hello") << QStringList{u"t:hello"_s} << "hello"_ba;
    QTest::newRow("t:中文 as UTF-8")
        << QStringList{u"t:中文"_s} << QByteArray::fromHex("e4b8ade69687");
    QTest::newRow("t:é€😀") << QStringList{u"t:é€😀"_s} << QByteArray::fromHex("c3a9e282acf09f9880");
    // A terminal line may translate 0d and 0a and act on 11 and 13 as XON and XOFF; here they have
    // to pass as data.
    QTest::newRow("b:00 ff 0d 0a 11 13")
        << QStringList{u"b:00ff0d0a1113"_s} << QByteArray::fromHex("00ff0d0a1113");
    QTest::newRow("t:AB b:00 t:C")
        << QStringList{u"t:AB"_s, u"b:00"_s, u"t:C"_s} << QByteArray::fromHex("41420043");
    QTest::newRow("t: b: t:x") << QStringList{u"t:"_s, u"b:"_s, u"t:x"_s} << "x"_ba;
    QStringList many;
    QByteArray manyBytes;
    for (int i = 0; i < 500; ++i) {
        // Even numbers go as one byte, odd ones as decimal text with a comma: 300 gives b:2c,
        // since 300 % 256 is 44, and 301 gives "t:301,".
        many.append(i % 2 ? u"t:%1,"_s.arg(i) : u"b:%1"_s.arg(i % 256, 2, 16, QLatin1Char('0')));
        manyBytes += i % 2 ? u"%1,"_s.arg(i).toUtf8() : QByteArray(1, char(i % 256));
    }
    QTest::newRow("500 pieces, text and bytes") << many << manyBytes;
}

inline void readsBytesTable() {
    QTest::addColumn<QStringList>("arrivals"); // hex, one write each
    QTest::newRow("41") << QStringList{u"41"_s};
    QTest::newRow("00 ff 7f 80") << QStringList{u"00ff7f80"_s};
    QTest::newRow("0d 0a 1a 11 13 03") << QStringList{u"0d0a1a111303"_s};
    QTest::newRow("e4 b8 | ad") << QStringList{u"e4b8"_s, u"ad"_s};
    QString all;
    for (int i = 0; i < 256; ++i)
        all += u"%1"_s.arg(i, 2, 16, QLatin1Char('0'));
    QTest::newRow("00 to ff, four times") << QStringList{all, all, all, all};
}

inline void readsTextTable() {
    QTest::addColumn<QStringList>("arrivals"); // hex, one write each, each read on its own
    QTest::addColumn<QString>("expected");
    QTest::newRow("68 69") << QStringList{u"6869"_s} << u"hi"_s;
    QTest::newRow("e4 b8 ad e6 96 87") << QStringList{u"e4b8ade69687"_s} << u"中文"_s;
    QTest::newRow("e4 b8 | ad") << QStringList{u"e4b8"_s, u"ad"_s} << u"中"_s;
    QTest::newRow("41 e4 | b8 ad 42") << QStringList{u"41e4"_s, u"b8ad42"_s} << u"A中B"_s;
    QTest::newRow("f0 | 9f | 98 | 80") << QStringList{u"f0"_s, u"9f"_s, u"98"_s, u"80"_s} << u"😀"_s;
    QTest::newRow("41 ff 42") << QStringList{u"41ff42"_s} << u"A\uFFFDB"_s;
    QTest::newRow("41 c3 28") << QStringList{u"41c328"_s} << u"A\uFFFD("_s;
    // As decoding it all at once would give, and the byte after kept.
    QTest::newRow("e4 b8 | 41") << QStringList{u"e4b8"_s, u"41"_s} << u"\uFFFD\uFFFDA"_s;
    QTest::newRow("e4 | 41 42") << QStringList{u"e4"_s, u"4142"_s} << u"\uFFFDAB"_s;
    // A new lead byte ends the unfinished character: the first c3 becomes U+FFFD, and the second
    // forms é with a9.
    QTest::newRow("c3 | c3 a9") << QStringList{u"c3"_s, u"c3a9"_s} << u"\uFFFD\u00E9"_s;
    QTest::newRow("0d 0a 09") << QStringList{u"0d0a09"_s} << u"\r\n\t"_s;
}
