// Finding reply patterns in a stream that arrives in pieces: every split of
// the stream gives the matches of one whole read, and those equal a plain
// search.

#include "transmit/PatternMatcher.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

using Matches = QList<QPair<int, qint64>>;

// Feeds the stream cut at the given offsets, which must ascend and lie within it. The stream's end
// is added as the last cut, so {} means one whole read. For five bytes, {2, 2} gives pieces of 2,
// 0 and 3 bytes.
Matches feedInPieces(PatternMatcher &matcher, const QByteArray &stream, QList<int> cuts) {
    Matches found;
    qsizetype from = 0;
    cuts.append(int(stream.size()));
    for (int cut : cuts) {
        matcher.feed(QByteArrayView(stream).sliced(from, cut - from),
                     [&](const PatternMatcher::Match &m) {
                         // endOffset is kept as reported and later compared with plainSearch(), so
                         // it must count from the start of the stream and not of the piece.
                         found.append({m.pattern, m.endOffset});
                     });
        from = cut;
    }
    return found;
}

// The same rule by brute force: left to right, non-overlapping per pattern,
// reported in order of where matches end.
Matches plainSearch(const QList<QByteArray> &patterns, const QByteArray &stream) {
    Matches found;
    // A match can start at 0 at the earliest, so -1 never blocks a pattern's first one.
    QList<qint64> lastEnd(patterns.size(), -1);
    for (qint64 end = 1; end <= stream.size(); ++end)
        for (int p = 0; p < patterns.size(); ++p) {
            const qint64 len = patterns[p].size();
            // A match may start where the pattern's previous one ended, but not before. For AA in
            // AAAA, end 2 matches, end 3 would start at 1 and is skipped, end 4 starts at 2 and
            // matches.
            if (len == 0 || end < len || end - len < lastEnd[p])
                continue;
            if (QByteArrayView(stream).sliced(end - len, len) == patterns[p]) {
                lastEnd[p] = end;
                found.append({p, end});
            }
        }
    return found;
}

} // namespace

// The table cases try all ways to cut a short stream in three, the random ones cut long streams
// into many small pieces; both are judged by plainSearch().
class tst_PatternMatcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everySplitFindsTheSame_data();
    void everySplitFindsTheSame();
    void randomStreamsMatchAPlainSearch();
    void resetForgetsAPartialMatch();
};

void tst_PatternMatcher::everySplitFindsTheSame_data() {
    QTest::addColumn<QList<QByteArray>>("patterns");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("expected");
    QTest::newRow("01 03 twice in one read")
        << QList<QByteArray>{QByteArray::fromHex("0103")} << QByteArray::fromHex("0103AA0103") << 2;
    QTest::newRow("AA in AAAA") << QList<QByteArray>{"AA"} << QByteArray("AAAA") << 2;
    // All three end at offset 6, so they are reported together, in order of pattern index.
    QTest::newRow("suffix of another: abcd, bcd, cd")
        << QList<QByteArray>{"abcd", "bcd", "cd"} << QByteArray("xxabcdyy") << 3;
    // Ends at 2 and 6, each reported for both patterns: 2 * 2 = 4.
    QTest::newRow("equal patterns both answer")
        << QList<QByteArray>{"OK", "OK"} << QByteArray("OK\r\nOK") << 4;
    QTest::newRow("empty pattern never matches")
        << QList<QByteArray>{"", "x"} << QByteArray("xyx") << 2;
    QTest::newRow("no match") << QList<QByteArray>{"ERROR"} << QByteArray("ERRO ERRXR") << 0;
}

void tst_PatternMatcher::everySplitFindsTheSame() {
    QFETCH(QList<QByteArray>, patterns);
    QFETCH(QByteArray, stream);
    QFETCH(int, expected);
    PatternMatcher whole;
    whole.setPatterns(patterns);
    const Matches reference = feedInPieces(whole, stream, {});
    // The count is written by hand in the table, so an error shared by the matcher and
    // plainSearch() would still show.
    QCOMPARE(reference.size(), expected);
    QCOMPARE(reference, plainSearch(patterns, stream));
    // Covers cuts at 0, at the end and twice in one place, so empty pieces are fed too. A stream
    // of 5 bytes gives 21 pairs.
    for (int a = 0; a <= stream.size(); ++a)
        for (int b = a; b <= stream.size(); ++b) {
            PatternMatcher split;
            // A new matcher for each split, because offsets and half-finished matches carry over
            // from one feed() to the next.
            split.setPatterns(patterns);
            QCOMPARE(feedInPieces(split, stream, {a, b}), reference);
        }
}

void tst_PatternMatcher::randomStreamsMatchAPlainSearch() {
    // A fixed seed gives the same 200 rounds in every run, so a failure can be repeated.
    QRandomGenerator random(42);
    for (int round = 0; round < 200; ++round) {
        // A small alphabet, so that patterns overlap and share prefixes.
        const auto text = [&](int length) {
            QByteArray s(length, Qt::Uninitialized);
            for (char &c : s)
                c = char('a' + random.bounded(3));
            return s;
        };
        QList<QByteArray> patterns;
        // One to six patterns of one to four letters; n is drawn once, in the initializer. Equal
        // patterns can occur and must each report.
        for (int i = 0, n = 1 + random.bounded(6); i < n; ++i)
            patterns.append(text(1 + random.bounded(4)));
        const QByteArray stream = text(200);
        QList<int> cuts;
        // Steps of 1 to 8 keep the cuts strictly ascending, as feedInPieces() needs; only the
        // first piece can be empty.
        for (int at = random.bounded(8); at < stream.size(); at += 1 + random.bounded(8))
            cuts.append(at);
        PatternMatcher matcher;
        matcher.setPatterns(patterns);
        QCOMPARE(feedInPieces(matcher, stream, cuts), plainSearch(patterns, stream));
    }
}

void tst_PatternMatcher::resetForgetsAPartialMatch() {
    PatternMatcher matcher;
    matcher.setPatterns({"OK"});
    int count = 0;
    matcher.feed("O", [&](const PatternMatcher::Match &) { ++count; });
    matcher.reset();
    // Without the reset this K would complete the O fed before it.
    matcher.feed("K", [&](const PatternMatcher::Match &) { ++count; });
    QCOMPARE(count, 0);
    // The matcher must still work after a reset, and the stray K must not spoil the next match.
    matcher.feed("OK", [&](const PatternMatcher::Match &) { ++count; });
    QCOMPARE(count, 1);
}

QTEST_APPLESS_MAIN(tst_PatternMatcher)
#include "tst_patternmatcher.moc"
