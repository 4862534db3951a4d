// Text lines to samples: each number form, the separators, named, unnamed
// and mixed values, the line ends, and every line split at every byte.

#include "PlotSamples.h"
#include "plot/TextLineParser.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// What the tests compare: a text for each sample, with its channels as name=value, and the
// parser's counts of what it dropped.
struct Parsed {
    QStringList samples;
    PlotLosses losses;
};

// The input fed as pieces cut at the given places.
Parsed parse(const QByteArray &input, const std::vector<qsizetype> &cuts = {}) {
    // A new parser for each call, so channel names and losses of one input don't carry over to the
    // next.
    TextLineParser parser;
    const PlotBatch batch = feedInPieces(parser, input, cuts);
    return {plotSamples(batch, parser.channels().names()), parser.losses()};
}
} // namespace

class TestTextLineParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void numbers_data();
    void numbers();
    void lines_data();
    void lines();
    // Takes the same rows as lines(), so a new row there is also tried with every cut.
    void linesSplitAtEveryByte_data() { lines_data(); }
    void linesSplitAtEveryByte();
    void lineLongerThanBoundIsDroppedAndCounted();
    void lineAtBoundIsKept();
    void overlongLineWithoutEndCostsNoMoreThanTheBound();
    void channelsPastTheShownOnesAreCountedAndNamed();
};

// For tokens that are no number the value column is a filler, as numbers() returns before it looks
// at it.
void TestTextLineParser::numbers_data() {
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("-1") << "-1"_ba << true << -1.0;
    QTest::newRow("+2.5") << "+2.5"_ba << true << 2.5;
    QTest::newRow("1e-3") << "1e-3"_ba << true << 1e-3;
    QTest::newRow("1E+3") << "1E+3"_ba << true << 1e3;
    QTest::newRow(".5") << ".5"_ba << true << 0.5;
    QTest::newRow("5.") << "5."_ba << true << 5.0;
    QTest::newRow("0x1F") << "0x1F"_ba << true << 31.0;
    QTest::newRow("0Xff") << "0Xff"_ba << true << 255.0;
    QTest::newRow("-0x10") << "-0x10"_ba << true << -16.0;
    QTest::newRow("007") << "007"_ba << true << 7.0;
    QTest::newRow("nan") << "nan"_ba << true << nan;
    QTest::newRow("-nan") << "-nan"_ba << true << nan;
    QTest::newRow("NAN") << "NAN"_ba << true << nan;
    QTest::newRow("inf") << "inf"_ba << true << inf;
    QTest::newRow("-inf") << "-inf"_ba << true << -inf;
    QTest::newRow("Infinity") << "Infinity"_ba << true << inf;
    QTest::newRow("1e308") << "1e308"_ba << true << 1e308;
    // Too large for a double is still a number and becomes infinity with its sign; too small
    // becomes 0.
    QTest::newRow("1e999") << "1e999"_ba << true << inf;
    QTest::newRow("-1e999") << "-1e999"_ba << true << -inf;
    QTest::newRow("1e-999") << "1e-999"_ba << true << 0.0;
    QTest::newRow("--1") << "--1"_ba << false << 0.0;
    QTest::newRow("+-1") << "+-1"_ba << false << 0.0;
    QTest::newRow("1.2.3") << "1.2.3"_ba << false << 0.0;
    // From here on a token counts as a whole or not at all: a prefix without digits, a unit at the
    // end or a bare exponent makes it no number, and the part that would read is not used.
    QTest::newRow("0x") << "0x"_ba << false << 0.0;
    QTest::newRow("0xG1") << "0xG1"_ba << false << 0.0;
    QTest::newRow("12V") << "12V"_ba << false << 0.0;
    QTest::newRow("1e") << "1e"_ba << false << 0.0;
    QTest::newRow("e5") << "e5"_ba << false << 0.0;
    QTest::newRow("+") << "+"_ba << false << 0.0;
    QTest::newRow("abc") << "abc"_ba << false << 0.0;
}

void TestTextLineParser::numbers() {
    QFETCH(QByteArray, token);
    QFETCH(bool, isNumber);
    QFETCH(double, value);
    // A start value that no row expects, so a call that reports success without setting it is
    // noticed.
    double parsed = 12345;
    QCOMPARE(
        parsePlotNumber(std::string_view(token.constData(), std::size_t(token.size())), parsed),
        isNumber);
    if (!isNumber)
        return;
    // NaN equals nothing, itself included, so it has a check of its own.
    if (std::isnan(value))
        QVERIFY(std::isnan(parsed));
    else
        QCOMPARE(parsed, value);
    // The same as a line's only value.
    const Parsed line = parse(token + '\n');
    QCOMPARE(line.samples, QStringList{u"1="_s + plotValueText(value)});
}

void TestTextLineParser::lines_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("samples");
    QTest::addColumn<int>("skipped");
    const QStringList oneTwoThree{u"1=1 2=2 3=3"_s};
    QTest::newRow("1,2,3") << "1,2,3\n"_ba << oneTwoThree << 0;
    QTest::newRow("1;2;3") << "1;2;3\n"_ba << oneTwoThree << 0;
    QTest::newRow("1 2 3") << "1 2 3\n"_ba << oneTwoThree << 0;
    QTest::newRow("1\\t2\\t3") << "1\t2\t3\n"_ba << oneTwoThree << 0;
    // A run of separators counts as one, and those at the ends of the line add no empty values.
    QTest::newRow(",, 1 ;\\t2,,3 ,") << ",, 1 ;\t2,,3 ,\n"_ba << oneTwoThree << 0;
    QTest::newRow("t=23.5,h=41") << "t=23.5,h=41\n"_ba << QStringList{u"t=23.5 h=41"_s} << 0;
    QTest::newRow("t:23.5 h:41") << "t:23.5 h:41\n"_ba << QStringList{u"t=23.5 h=41"_s} << 0;
    QTest::newRow("t: 23.5, h: 41") << "t: 23.5, h: 41\n"_ba << QStringList{u"t=23.5 h=41"_s} << 0;
    // Unnamed values are numbered among themselves and not by their place in the line: 5 is the
    // second value but becomes channel "1", and 6 becomes "2".
    QTest::newRow("t=1,5,h=2,6") << "t=1,5,h=2,6\n"_ba << QStringList{u"t=1 1=5 h=2 2=6"_s} << 0;
    QTest::newRow("temp 21.5 C") << "temp 21.5 C\n"_ba << QStringList{u"1=21.5"_s} << 0;
    // A name whose value is no number is left out with it, and the 2 is still the first unnamed
    // value.
    QTest::newRow("x=abc,2") << "x=abc,2\n"_ba << QStringList{u"1=2"_s} << 0;
    QTest::newRow("1\\n2\\n") << "1\n2\n"_ba << QStringList{u"1=1"_s, u"1=2"_s} << 0;
    QTest::newRow("1\\r\\n2\\r\\n") << "1\r\n2\r\n"_ba << QStringList{u"1=1"_s, u"1=2"_s} << 0;
    QTest::newRow("1\\r2\\r") << "1\r2\r"_ba << QStringList{u"1=1"_s, u"1=2"_s} << 0;
    // The first "\r" ends the line with 1. The "\r\n" after it ends an empty line, which counts as
    // one skipped.
    QTest::newRow("1\\r\\r\\n2\\n") << "1\r\r\n2\n"_ba << QStringList{u"1=1"_s, u"1=2"_s} << 1;
    QTest::newRow("1\\n\\n2\\n") << "1\n\n2\n"_ba << QStringList{u"1=1"_s, u"1=2"_s} << 1;
    QTest::newRow("hello\\n1\\nworld\\n") << "hello\n1\nworld\n"_ba << QStringList{u"1=1"_s} << 2;
    QTest::newRow("a=1\\nb=2\\na=3,b=4\\n")
        << "a=1\nb=2\na=3,b=4\n"_ba << QStringList{u"a=1"_s, u"b=2"_s, u"a=3 b=4"_s} << 0;
    // The 3 has no line end yet, so it is neither a sample nor a skipped line: more digits could
    // still follow.
    QTest::newRow("1,2\\n3 without end") << "1,2\n3"_ba << QStringList{u"1=1 2=2"_s} << 0;
    QTest::newRow("garbage bytes") << "\x01\xff\x80\n7\n"_ba << QStringList{u"1=7"_s} << 1;
}

void TestTextLineParser::lines() {
    QFETCH(QByteArray, input);
    QFETCH(QStringList, samples);
    QFETCH(int, skipped);
    const Parsed parsed = parse(input);
    QCOMPARE(parsed.samples, samples);
    QCOMPARE(parsed.losses.skippedLines, std::uint64_t(skipped));
}

void TestTextLineParser::linesSplitAtEveryByte() {
    QFETCH(QByteArray, input);
    QFETCH(QStringList, samples);
    QFETCH(int, skipped);
    // Both ends are included, so the input is also given with the cut before its first and after
    // its last byte. In "1\r\n2\r\n" the cut at 2 parts "\r" from "\n", and the "\n" that comes
    // later must not count as an empty line.
    for (qsizetype cut = 0; cut <= input.size(); ++cut) {
        const Parsed parsed = parse(input, {cut});
        QVERIFY2(parsed.samples == samples, qPrintable(u"cut at %1"_s.arg(cut)));
        QCOMPARE(parsed.losses.skippedLines, std::uint64_t(skipped));
    }
    // Cuts at 1 up to size - 1 leave one byte in each piece.
    std::vector<qsizetype> everyByte;
    for (qsizetype cut = 1; cut < input.size(); ++cut)
        everyByte.push_back(cut);
    QCOMPARE(parse(input, everyByte).samples, samples);
}

void TestTextLineParser::lineLongerThanBoundIsDroppedAndCounted() {
    // Two bytes over the bound. The digits alone would just fit, and it is the ",2" that makes the
    // line too long.
    const QByteArray longLine = QByteArray(qsizetype(TextLineParser::kMaxLine), '1') + ",2";
    const QByteArray input = "5\n" + longLine + "\n6\n";
    // The last cut falls between the comma and the 2, as the long line begins at offset 2. The
    // line is already past the bound there, so the 2 in the next piece must be dropped with it and
    // not be read as a new line.
    for (const std::vector<qsizetype> &cuts :
         {std::vector<qsizetype>{}, std::vector<qsizetype>{10}, std::vector<qsizetype>{40000},
          std::vector<qsizetype>{3 + qsizetype(TextLineParser::kMaxLine)}}) {
        const Parsed parsed = parse(input, cuts);
        // The lines on both sides come through, so dropping stops at the line end.
        QCOMPARE(parsed.samples, (QStringList{u"1=5"_s, u"1=6"_s}));
        QCOMPARE(parsed.losses.overlongLines, std::uint64_t(1));
    }
}

void TestTextLineParser::lineAtBoundIsKept() {
    // Spaces and digits make exactly kMaxLine bytes. The "\r\n" is not counted, or this line would
    // be dropped.
    QByteArray line = QByteArray(qsizetype(TextLineParser::kMaxLine) - 2, ' ') + "42";
    const Parsed parsed = parse(line + "\r\n", {1000});
    QCOMPARE(parsed.samples, QStringList{u"1=42"_s});
    QCOMPARE(parsed.losses.overlongLines, std::uint64_t(0));
}

void TestTextLineParser::overlongLineWithoutEndCostsNoMoreThanTheBound() {
    TextLineParser parser;
    PlotBatch batch;
    // Fed 100 times, this makes 100 MiB of one line. It must count once and not once per piece,
    // and the line after its end must be read as usual.
    const std::string piece(1 << 20, '7');
    for (int i = 0; i < 100; ++i)
        parser.feed(piece, batch);
    parser.feed("\n1\n", batch);
    QCOMPARE(plotSamples(batch, parser.channels().names()), QStringList{u"1=1"_s});
    QCOMPARE(parser.losses().overlongLines, std::uint64_t(1));
}

void TestTextLineParser::channelsPastTheShownOnesAreCountedAndNamed() {
    QByteArray line;
    // 70 unnamed values and one named make 71 channels. With "65" the first hidden one, 64 are
    // shown and 7 hidden.
    for (int i = 1; i <= 70; ++i)
        line += QByteArray::number(i) + ' ';
    line += "extra=1\n";
    TextLineParser parser;
    PlotBatch batch;
    parser.feed(std::string_view(line.constData(), std::size_t(line.size())), batch);
    // The same line again: its hidden values count anew, 14 in all, while each hidden name stays
    // listed once.
    parser.feed(std::string_view(line.constData(), std::size_t(line.size())), batch);
    QCOMPARE(batch.sampleCount(), std::size_t(2));
    // Values of hidden channels don't enter the batch, though both samples do.
    QCOMPARE(batch.values.size(), std::size_t(2 * PlotChannels::kMaxShown));
    QCOMPARE(parser.channels().names().size(), std::size_t(PlotChannels::kMaxShown));
    QCOMPARE(parser.losses().hiddenValues, std::uint64_t(2 * 7));
    const std::vector<std::string> hidden{"65", "66", "67", "68", "69", "70", "extra"};
    QCOMPARE(parser.channels().hiddenNames(), hidden);
}

QTEST_APPLESS_MAIN(TestTextLineParser)
#include "tst_textlineparser.moc"
