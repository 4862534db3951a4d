// The highlight rules: their form in Kelvora.conf, and where their matches
// lie in what the receive area paints.

#include "receive/HighlightRules.h"
#include "receive/ReceiveHighlighter.h"
#include "receive/ReceiveText.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Checks the highlight rules in two halves: reading them from JSON and writing them back, and
// finding their matches in a ReceiveText. The match tests fill a text, give a ReceiveHighlighter
// its rules and ask for a range of positions, as painting does; spans() turns the answer into
// strings to compare. Text may be held as plain characters, as hex pairs or as stamped frame
// lines, and positions count displayed characters in all three.
const QColor kYellow(0xff, 0xee, 0x00);
const QColor kRed(0xff, 0x00, 0x00);

// The matches as "from-to" strings.
QStringList spans(const ReceiveHighlighter &h, const ReceiveText &t, qsizetype from, qsizetype to) {
    QStringList out;
    // "from" is the first position and "to" is one past the last, so "ERR" at 3 gives "3-6".
    for (const auto &m : h.matches(t, from, to))
        out << u"%1-%2"_s.arg(m.from).arg(m.to);
    return out;
}
} // namespace

class tst_ReceiveHighlight : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rulesFromTheFile_data();
    void rulesFromTheFile();
    void rulesBackToTheFile();
    void matchesInText();
    void matchesInPairsAcrossReads();
    void aMatchAcrossTheTopEdge();
};

void tst_ReceiveHighlight::rulesFromTheFile_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("rules");
    QTest::addColumn<bool>("said");
    QTest::newRow("nothing") << u""_s << 0 << false;
    // The second rule has no "enabled", lower-case digits and a blank between the pairs, and is
    // still accepted.
    QTest::newRow("two good rules")
        << uR"([{"pattern":"ERR","mode":"text","color":"#ff0000","enabled":true},
               {"pattern":"0d 0a","mode":"hex","color":"#00ff00"}])"_s
        << 2 << false;
    QTest::newRow("not an array") << uR"({"pattern":"ERR"})"_s << 0 << true;
    QTest::newRow("broken JSON") << uR"([{"pattern":)"_s << 0 << true;
    QTest::newRow("mode=regex") << uR"([{"pattern":"E","mode":"regex","color":"#ff0000"}])"_s << 0
                                << true;
    // Colour names are refused although QColor knows them; the accepted rows use # and six digits.
    QTest::newRow("color=red") << uR"([{"pattern":"E","mode":"text","color":"red"}])"_s << 0
                               << true;
    // Three digits do not make whole bytes.
    QTest::newRow("hex D0A") << uR"([{"pattern":"D0A","mode":"hex","color":"#ff0000"}])"_s << 0
                             << true;
    QTest::newRow("enabled=yes")
        << uR"([{"pattern":"E","mode":"text","color":"#ff0000","enabled":"yes"}])"_s << 0 << true;
    // Each rule is good by itself; seventeen are too many, and the whole list is refused, not
    // shortened. The last comma is overwritten by the closing bracket.
    QString seventeen = u"["_s;
    for (int i = 0; i < 17; ++i)
        seventeen += uR"({"pattern":"E","mode":"text","color":"#ff0000"},)"_s;
    seventeen.back() = u']';
    QTest::newRow("17 rules") << seventeen << 0 << true;
}

void tst_ReceiveHighlight::rulesFromTheFile() {
    QFETCH(QString, json);
    QFETCH(int, rules);
    QFETCH(bool, said);
    QString error;
    QCOMPARE(HighlightRules::fromJson(json, &error).size(), rules);
    // An empty list alone does not tell "no rules" from "refused", so the error text is checked as
    // well.
    QCOMPARE(!error.isEmpty(), said);
}

void tst_ReceiveHighlight::rulesBackToTheFile() {
    // The quotes need escaping in JSON, and the second rule is disabled: it must come back
    // disabled, not be dropped.
    const QList<HighlightRule> rules{{u"ERR \"x\""_s, false, kRed, true},
                                     {u"0D0A"_s, true, kYellow, false}};
    QString error;
    QCOMPARE(HighlightRules::fromJson(HighlightRules::toJson(rules), &error), rules);
    QVERIFY(error.isEmpty());
}

void tst_ReceiveHighlight::matchesInText() {
    ReceiveText t;
    // The first "ERR" is the start of "ERROR" at 3, the second stands at 14, and CR LF takes 17
    // and 18. The disabled "ok" rule must report nothing.
    t.append(u"ok\nERROR 7\nok ERR\r\n"_s);
    ReceiveHighlighter h;
    h.setRules({{u"ERR"_s, false, kRed, true},
                {u"0D 0A"_s, true, kYellow, true},
                {u"ok"_s, false, kYellow, false}});
    // "ERR" twice, and the hex rule as the characters of its bytes.
    QCOMPARE(spans(h, t, 0, t.size()), QStringList({u"3-6"_s, u"14-17"_s, u"17-19"_s}));
}

void tst_ReceiveHighlight::matchesInPairsAcrossReads() {
    ReceiveText t;
    // "ERR" arrives in two reads, two pieces apart; a stamp's digits are no pair.
    t.appendHex("xE", false);
    t.appendHex(QByteArray(70000, '.'));
    t.appendHex("RR\x0d");
    t.appendHex("\x0a");
    ReceiveHighlighter h;
    h.setRules({{u"E.."_s, false, kRed, true}, {u"0d0a"_s, true, kYellow, true}});
    // In pairs byte i starts at 3 * i, so the E, byte 1, is at 3. Three bytes cover 8 characters,
    // three pairs and two blanks, and the match runs from the first read into the second.
    const qsizetype e = 3;
    QCOMPARE(spans(h, t, 0, 30), QStringList({u"%1-%2"_s.arg(e).arg(e + 8)}));
    const qsizetype end = t.size();
    // 0D and 0A came in separate reads too; "0D 0A" is the last 5 characters.
    QCOMPARE(spans(h, t, end - 10, end), QStringList({u"%1-%2"_s.arg(end - 5).arg(end)}));
    ReceiveText frames;
    // The _ba literal knows its length, so the leading zero byte is kept; a plain char pointer
    // would end there.
    frames.appendFrameLine({ReceiveFrameRecords::Stamp, 0}, "\x00\x0d\x0a"_ba);
    QCOMPARE(frames.toString(), u"[00:00:00.000] 00 0D 0A"_s);
    h.setRules({{u"00"_s, true, kRed, true}});
    // The stamp takes 0 to 13 and a blank 14, so the first pair is at 15. The "00" digits inside
    // the stamp must not match.
    QCOMPARE(spans(h, frames, 0, frames.size()), QStringList({u"15-17"_s}));
}

void tst_ReceiveHighlight::aMatchAcrossTheTopEdge() {
    ReceiveText t;
    t.append(u"line\nHEADER here"_s);
    ReceiveHighlighter h;
    h.setRules({{u"HEADER"_s, false, kRed, true}});
    // Painted from inside the match: the part shown is there.
    QCOMPARE(spans(h, t, 8, t.size()), QStringList({u"5-11"_s}));
    QCOMPARE(spans(h, t, 11, t.size()), QStringList());
}

QTEST_MAIN(tst_ReceiveHighlight)
#include "tst_receivehighlight.moc"
