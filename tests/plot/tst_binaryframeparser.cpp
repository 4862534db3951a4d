// Binary frames to samples: every type in both byte orders, frames split at
// every byte, resynchronising after garbage and bad tails, a header inside
// the data, and frames back to back.

#include "PlotSamples.h"
#include "plot/BinaryFrameParser.h"

#include <QTest>

#include <bit>
#include <cstring>

using namespace Qt::StringLiterals;

// Checks BinaryFrameParser against byte streams built here, so encoding and decoding are written
// separately and test each other. The type test makes its input with format(), frame() and
// encode(), while the resync test spells its bytes out in the table. Both go through parse(),
// which cuts the input at given places, feeds the pieces to a new parser and returns the samples
// as text with the count of lost bytes. Repeating this for each cut position shows that the result
// doesn't depend on how the bytes arrive. The hex text helpers that format() relies on have a test
// of their own.
Q_DECLARE_METATYPE(BinaryType)

namespace {
// The value in the type's bytes.
QByteArray encode(BinaryType type, double value) {
    const std::string_view name = binaryTypeName(type);
    const bool big = name.ends_with("be");
    QByteArray bytes;
    // The argument's type sets the width, so the cast at each call decides how many bytes come
    // out. The bytes are in the machine's own order at this point.
    const auto put = [&](auto v) {
        char raw[sizeof v];
        std::memcpy(raw, &v, sizeof v);
        bytes = QByteArray(raw, sizeof v);
    };
    // Integer values must fit the type: converting a double that is out of range is undefined, not
    // a wrap.
    switch (type) {
    case BinaryType::I8:
        put(std::int8_t(value));
        break;
    case BinaryType::U8:
        put(std::uint8_t(value));
        break;
    case BinaryType::I16Le:
    case BinaryType::I16Be:
        put(std::int16_t(value));
        break;
    case BinaryType::U16Le:
    case BinaryType::U16Be:
        put(std::uint16_t(value));
        break;
    case BinaryType::I32Le:
    case BinaryType::I32Be:
        put(std::int32_t(value));
        break;
    case BinaryType::U32Le:
    case BinaryType::U32Be:
        put(std::uint32_t(value));
        break;
    case BinaryType::F32Le:
    case BinaryType::F32Be:
        put(float(value));
        break;
    case BinaryType::F64Le:
    case BinaryType::F64Be:
        put(value);
        break;
    }
    // Reverses when the wanted order differs from the machine's. On a little-endian machine a "be"
    // name gives true == true and is reversed, any other name gives false == true and stays.
    // Single bytes are the same either way.
    if (big == (std::endian::native == std::endian::little))
        std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// Samples are kept as text, so two NaN values compare equal, which they would not as doubles.
struct Parsed {
    QStringList samples;
    std::uint64_t lost = 0;
};

// Each call starts with a fresh parser, so nothing left over from one cut can help the next. The
// cuts must ascend and stay within the input, because feedInPieces turns their differences into
// unsigned lengths.
Parsed parse(const BinaryFrameFormat &format, const QByteArray &input,
             const std::vector<qsizetype> &cuts = {}) {
    BinaryFrameParser parser(format);
    const PlotBatch batch = feedInPieces(parser, input, cuts);
    return {plotSamples(batch, parser.channelNames()), parser.losses().lostBytes};
}

// Header and tail must be valid hex text, since the results are dereferenced unchecked. An empty
// text is valid and means that the frame has no such part.
BinaryFrameFormat format(const char *header, BinaryType type, int channels, const char *tail) {
    BinaryFrameFormat f;
    f.header = *bytesFromHexText(header);
    f.type = type;
    f.channels = channels;
    f.tail = *bytesFromHexText(tail);
    return f;
}

// The number of values must equal f.channels, or the following frame starts at the wrong place.
// Zero bytes in header or tail survive, as fromStdString copies by length.
QByteArray frame(const BinaryFrameFormat &f, const std::vector<double> &values) {
    QByteArray bytes = QByteArray::fromStdString(f.header);
    for (const double v : values)
        bytes += encode(f.type, v);
    return bytes + QByteArray::fromStdString(f.tail);
}
} // namespace

class TestBinaryFrameParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typesSplitAtEveryByte_data();
    void typesSplitAtEveryByte();
    void resync_data();
    void resync();
    void hexText_data();
    void hexText();
};

void TestBinaryFrameParser::typesSplitAtEveryByte_data() {
    QTest::addColumn<BinaryType>("type");
    QTest::addColumn<std::vector<double>>("first");
    QTest::addColumn<std::vector<double>>("second");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto row = [](BinaryType type, const std::vector<double> &a,
                        const std::vector<double> &b) {
        QTest::newRow(binaryTypeName(type).data()) << type << a << b;
    };
    // Each type gets its limits, and several rows hold values whose bytes look like the AA 55
    // header: 0xAA55 as big-endian u16 is exactly AA 55, and 21930 is 0x55AA, which gives AA 55 in
    // little-endian order.
    row(BinaryType::I8, {-128, 127, 0}, {-1, 1, 85});
    row(BinaryType::U8, {0, 255, 170}, {1, 85, 128});
    for (BinaryType t : {BinaryType::I16Le, BinaryType::I16Be})
        row(t, {-32768, 32767, 0}, {-1, 0x55AA, 21930});
    for (BinaryType t : {BinaryType::U16Le, BinaryType::U16Be})
        row(t, {0, 65535, 0xAA55}, {1, 256, 0x55AA});
    for (BinaryType t : {BinaryType::I32Le, BinaryType::I32Be})
        row(t, {-2147483648.0, 2147483647, 0}, {-1, 0x55AA55, 7});
    for (BinaryType t : {BinaryType::U32Le, BinaryType::U32Be})
        row(t, {0, 4294967295.0, 0xAA55AA55}, {1, 65536, 3});
    // The f32 values are rounded to float first and then widened. A plain 0.1 would come back from
    // the four bytes as a different double and its text would not match.
    for (BinaryType t : {BinaryType::F32Le, BinaryType::F32Be})
        row(t, {-1.5, double(3.25e38f), nan}, {inf, -inf, double(0.1f)});
    for (BinaryType t : {BinaryType::F64Le, BinaryType::F64Be})
        row(t, {-1.5, 1e308, nan}, {-inf, 5e-324, 0.1});
}

void TestBinaryFrameParser::typesSplitAtEveryByte() {
    QFETCH(BinaryType, type);
    QFETCH(std::vector<double>, first);
    QFETCH(std::vector<double>, second);
    // Channels are named by number from 1, so {1, 85, 128} becomes "1=1 2=85 3=128".
    const auto expected = [](const std::vector<double> &values) {
        QStringList parts;
        for (std::size_t c = 0; c < values.size(); ++c)
            parts << u"%1=%2"_s.arg(c + 1).arg(plotValueText(values[c]));
        return parts.join(u' ');
    };
    const QStringList samples{expected(first), expected(second)};
    // With neither header nor tail only the length separates frames, so this input has to begin on
    // a frame boundary.
    for (const auto &[header, tail] : {std::pair{"AA 55", ""}, std::pair{"AA 55", "0D 0A"},
                                       std::pair{"", "00 00 80 7F"}, std::pair{"", ""}}) {
        const BinaryFrameFormat f = format(header, type, 3, tail);
        const QByteArray input = frame(f, first) + frame(f, second);
        // Both ends are included: a cut at 0 or at the full size feeds one empty piece, which must
        // change nothing.
        for (qsizetype cut = 0; cut <= input.size(); ++cut) {
            const Parsed parsed = parse(f, input, {cut});
            QVERIFY2(parsed.samples == samples,
                     qPrintable(u"header '%1' tail '%2' cut at %3: %4"_s.arg(
                         QLatin1String(header), QLatin1String(tail), QString::number(cut),
                         parsed.samples.join(u" | "_s))));
            QCOMPARE(parsed.lost, std::uint64_t(0));
        }
        // Cuts at 1 to size - 1 make every piece exactly one byte long.
        std::vector<qsizetype> everyByte;
        for (qsizetype cut = 1; cut < input.size(); ++cut)
            everyByte.push_back(cut);
        QCOMPARE(parse(f, input, everyByte).samples, samples);
    }
}

void TestBinaryFrameParser::resync_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("samples");
    QTest::addColumn<int>("lost");
    // u8 × 2 channels throughout.
    QTest::newRow("garbage before a header")
        << "AA 55"_ba
        << ""_ba
        << "\x01\x02\x03\xAA\x55\x07\x08"_ba << QStringList{u"1=7 2=8"_s} << 3;
    // EE is lost, and so is the first AA, because another AA follows it where 55 is needed. The
    // second AA opens the real header.
    QTest::newRow("garbage between frames") << "AA 55"_ba
                                            << ""_ba
                                            << "\xAA\x55\x01\x02\xEE\xAA\xAA\x55\x03\x04"_ba
                                            << QStringList{u"1=1 2=2"_s, u"1=3 2=4"_s} << 2;
    QTest::newRow("half a header then a frame")
        << "AA 55"_ba
        << ""_ba
        << "\xAA\xAA\x55\x05\x06"_ba << QStringList{u"1=5 2=6"_s} << 1;
    // The tail fails at 00 in place of 0A, so the whole first frame, six bytes, counts as lost.
    QTest::newRow("bad tail") << "AA 55"_ba
                              << "0D 0A"_ba
                              << "\xAA\x55\x01\x02\x0D\x00\xAA\x55\x03\x04\x0D\x0A"_ba
                              << QStringList{u"1=3 2=4"_s} << 6;
    // After the stray 55, the data itself is AA 55. The tail fits behind it, so these are the
    // values 170 and 85 and not a new header.
    QTest::newRow("header inside the data")
        << "AA 55"_ba
        << "0D 0A"_ba
        << "\x55\xAA\x55\xAA\x55\x0D\x0A\xAA\x55\x09\x0A\x0D\x0A"_ba
        << QStringList{u"1=170 2=85"_s, u"1=9 2=10"_s} << 1;
    // The first AA 55 would take AA 55 as data and 01 02 as tail, which is refused. The search
    // must resume inside the refused bytes: skipping the whole candidate would lose the real
    // frame. Lost are 00 and the first AA 55.
    QTest::newRow("false header in the data, tail refuses it")
        << "AA 55"_ba
        << "0D 0A"_ba
        << "\x00\xAA\x55\xAA\x55\x01\x02\x0D\x0A"_ba << QStringList{u"1=1 2=2"_s} << 3;
    // 07 01 is not followed by FF, so the frame start moves on by one byte and 01 02 FF fits.
    QTest::newRow("tail only, garbage first")
        << ""_ba
        << "FF"_ba
        << "\x07\x01\x02\xFF\x03\x04\xFF"_ba << QStringList{u"1=1 2=2"_s, u"1=3 2=4"_s} << 1;
    // The final 05 is half a frame still waiting for its second byte, so it is not lost.
    QTest::newRow("back to back") << ""_ba
                                  << ""_ba
                                  << "\x01\x02\x03\x04\x05"_ba
                                  << QStringList{u"1=1 2=2"_s, u"1=3 2=4"_s} << 0;
    // The nine bytes 10 to 18 are lost, but the last AA may begin a header whose 55 is yet to
    // come, so it is not counted.
    QTest::newRow("garbage without a header at the end")
        << "AA 55"_ba
        << ""_ba
        << "\xAA\x55\x01\x02\x10\x11\x12\x13\x14\x15\x16\x17\x18\xAA"_ba
        << QStringList{u"1=1 2=2"_s} << 9;
}

void TestBinaryFrameParser::resync() {
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, tail);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, samples);
    QFETCH(int, lost);
    const BinaryFrameFormat f = format(header.constData(), BinaryType::U8, 2, tail.constData());
    // The lost count is checked at each cut too: a byte looked at again after a piece boundary
    // must not be counted twice.
    for (qsizetype cut = 0; cut <= input.size(); ++cut) {
        const Parsed parsed = parse(f, input, {cut});
        QVERIFY2(parsed.samples == samples,
                 qPrintable(u"cut at %1: %2"_s.arg(cut).arg(parsed.samples.join(u" | "_s))));
        QVERIFY2(parsed.lost == std::uint64_t(lost),
                 qPrintable(u"cut at %1: lost %2"_s.arg(cut).arg(parsed.lost)));
    }
}

void TestBinaryFrameParser::hexText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("AA 55") << u"AA 55"_s << true << "\xAA\x55"_ba;
    QTest::newRow("aa55") << u"aa55"_s << true << "\xAA\x55"_ba;
    QTest::newRow("0xAA 0x55") << u"0xAA 0x55"_s << true << "\xAA\x55"_ba;
    QTest::newRow("empty") << QString() << true << QByteArray();
    // A lone digit is half a byte and G is no hex digit. The bytes column is not compared in rows
    // marked invalid.
    QTest::newRow("A") << u"A"_s << false << QByteArray();
    QTest::newRow("AG") << u"AG"_s << false << QByteArray();
}

void TestBinaryFrameParser::hexText() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);
    const auto parsed = bytesFromHexText(text.toStdString());
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QCOMPARE(QByteArray::fromStdString(*parsed), bytes);
        // The written form may differ from the text read, as with "aa55" or the 0x prefixes, so
        // the round trip compares bytes and not text.
        QCOMPARE(bytesFromHexText(hexTextFromBytes(*parsed)), parsed);
    }
}

QTEST_APPLESS_MAIN(TestBinaryFrameParser)
#include "tst_binaryframeparser.moc"
