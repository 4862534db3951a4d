// The sample store: the extremes of any range against a brute-force scan of
// random data with gaps, NaN and infinities; the oldest samples going at the
// bound; times shared by a read; gaps told apart from NaN; the CSV export.

#include "plot/PlotCsv.h"
#include "plot/SampleStore.h"

#include <QBuffer>
#include <QTest>

#include <random>

using namespace Qt::StringLiterals;

namespace {
// Samples of `channels` values, a read per `perRead` samples, 1 ms apart.
struct Feeder {
    // A reference, so the store must outlive the feeder.
    SampleStore &store;
    // The stamp of the next read. A test may move it forward to make a pause between reads.
    std::int64_t timeNs = 5'000'000'000;

    // One call is one read: all its samples go in as one batch with one stamp. sampleEnds holds,
    // for each sample, the index just past its last value, so samples of 2 and 1 values give 2 and
    // 3. A sample without values repeats the end before it, and a channel that isn't listed is a
    // gap.
    void add(const std::vector<std::vector<std::pair<int, double>>> &samples) {
        PlotBatch batch;
        for (const auto &sample : samples) {
            for (const auto &[channel, value] : sample)
                batch.values.push_back(PlotValue{std::uint16_t(channel), value});
            batch.sampleEnds.push_back(std::uint32_t(batch.values.size()));
        }
        store.append(batch, timeNs);
        timeNs += 1'000'000;
    }
};

// The slow but plain answer to compare with, over from up to but not including to. Non-finite
// values are passed over, and a range without finite values gives MinMax as constructed, so
// minMax() must return that same empty state.
MinMax bruteForce(const SampleStore &store, int channel, std::int64_t from, std::int64_t to) {
    MinMax result;
    for (std::int64_t s = from; s < to; ++s) {
        const double v = store.value(channel, s);
        if (std::isfinite(v))
            result.add(v);
    }
    return result;
}
} // namespace

class TestSampleStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void extremesMatchBruteForce_data();
    void extremesMatchBruteForce();
    void singleOutlierAmongTenMillionShowsInItsColumn();
    void oldestGoAtTheBound();
    void gapIsNotNan();
    void timesAreSharedByARead();
    void csv();
    void snapshotStaysAsTaken();
};

// About 100,000 samples are fed, so the last two rows make the store drop its oldest ones, the
// smallest bound after few reads already.
void TestSampleStore::extremesMatchBruteForce_data() {
    QTest::addColumn<std::int64_t>("maxSamples");
    QTest::newRow("all kept") << std::int64_t(10'000'000);
    QTest::newRow("bound 50000") << std::int64_t(50'000);
    QTest::newRow("bound 5000") << std::int64_t(5'000);
}

void TestSampleStore::extremesMatchBruteForce() {
    QFETCH(std::int64_t, maxSamples);
    SampleStore store(maxSamples);
    store.setChannelNames({"a", "b", "c"});
    Feeder feeder{store};
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> values(-1000, 1000);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> perRead(1, 300);
    std::int64_t total = 0;
    // Checked between reads, so the total may pass 100,000 by up to 299.
    while (total < 100'000) {
        // Round brackets make that many empty samples; braces could be taken for a list of
        // elements.
        std::vector<std::vector<std::pair<int, double>>> samples(std::size_t(perRead(random)));
        for (auto &sample : samples) {
            for (int c = 0; c < 3; ++c) {
                const int k = kind(random);
                // Channel b stops for a while, c begins late.
                if ((c == 1 && total > 20'000 && total < 40'000) || (c == 2 && total < 9'000))
                    continue;
                // Of 100 kinds, 10 are gaps, one is NaN, one is infinity and 88 are plain values,
                // so the special cases turn up in many ranges.
                if (k < 10)
                    continue; // a gap
                if (k == 10)
                    sample.emplace_back(c, std::numeric_limits<double>::quiet_NaN());
                else if (k == 11)
                    sample.emplace_back(c, std::numeric_limits<double>::infinity());
                else
                    sample.emplace_back(c, values(random));
            }
            // Counted even when all three channels were left out: an empty sample still takes an
            // index.
            ++total;
        }
        feeder.add(samples);
    }
    QCOMPARE(store.endSample(), total);
    QCOMPARE(store.size(), std::min(total, maxSamples));
    // Both ends can be drawn, so ranges may reach the very end of the store, and from may equal
    // to, which is an empty range.
    std::uniform_int_distribution<std::int64_t> at(store.firstSample(), store.endSample());
    for (int i = 0; i < 3000; ++i) {
        std::int64_t from = at(random);
        std::int64_t to = at(random);
        if (from > to)
            std::swap(from, to);
        for (int c = 0; c < 3; ++c) {
            const MinMax expected = bruteForce(store, c, from, to);
            const MinMax got = store.minMax(c, from, to);
            // Compared with ==, which is false for NaN, so the extremes must not be NaN even for
            // an empty range.
            QVERIFY2(got.low == expected.low && got.high == expected.high,
                     qPrintable(u"channel %1 [%2, %3)"_s.arg(c).arg(from).arg(to)));
        }
    }
}

void TestSampleStore::singleOutlierAmongTenMillionShowsInItsColumn() {
    constexpr std::int64_t kSamples = 10'000'000;
    constexpr std::int64_t kOutlier = 7'654'321;
    SampleStore store(kSamples);
    store.setChannelNames({"1"});
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> noise(0, 1);
    PlotBatch batch;
    for (std::int64_t s = 0; s < kSamples; ++s) {
        batch.values.push_back(PlotValue{0, s == kOutlier ? 1000.0 : noise(random)});
        batch.sampleEnds.push_back(std::uint32_t(batch.values.size()));
        // Sent in batches of 65,536, with the last one shorter. The batch is cleared after each
        // append, or its samples would go in again with the next one.
        if (batch.sampleEnds.size() == 65536 || s + 1 == kSamples) {
            store.append(batch, s * 1000);
            batch.clear();
        }
    }
    constexpr int kColumns = 1000;
    int columnsAbove1 = 0;
    for (int c = 0; c < kColumns; ++c) {
        // Each column ends where the next begins, so no sample is left out or counted twice. The
        // products reach 10,000,000 * 1000, more than 32 bits hold, hence the 64-bit sample count.
        const MinMax range =
            store.minMax(0, kSamples * c / kColumns, kSamples * (c + 1) / kColumns);
        if (range.high > 1) {
            ++columnsAbove1;
            QCOMPARE(range.high, 1000.0);
            // 7,654,321 * 1000 / 10,000,000 rounds down to column 765.
            QCOMPARE(c, int(kOutlier * kColumns / kSamples));
        }
    }
    QCOMPARE(columnsAbove1, 1);
}

void TestSampleStore::oldestGoAtTheBound() {
    SampleStore store(10'000);
    store.setChannelNames({"1"});
    Feeder feeder{store};
    for (int read = 0; read < 100; ++read) {
        std::vector<std::vector<std::pair<int, double>>> samples;
        samples.reserve(1000);
        // Each value equals its sample's index, so a read that is off by one after the drop shows
        // in the value.
        for (int i = 0; i < 1000; ++i)
            samples.push_back({{0, double(read * 1000 + i)}});
        feeder.add(samples);
    }
    // 100,000 samples with a bound of 10,000 leave 90,000 to 99,999. Indexes are not renumbered
    // when old samples go.
    QCOMPARE(store.firstSample(), std::int64_t(90'000));
    QCOMPARE(store.endSample(), std::int64_t(100'000));
    QCOMPARE(store.value(0, 90'000), 90'000.0);
    // A dropped sample reads as a gap, and a range that begins before the first kept sample takes
    // in the kept ones alone.
    QVERIFY(SampleStore::isGap(store.value(0, 89'999)));
    QCOMPARE(store.minMax(0, 0, 100'000).low, 90'000.0);
    // Blocks wholly past the bound are given back.
    QVERIFY(store.bytesHeld() < std::size_t(6 * SampleStore::kBlock * 13));
}

void TestSampleStore::gapIsNotNan() {
    SampleStore store;
    store.setChannelNames({"a", "b"});
    Feeder feeder{store};
    // Channel a is sent as NaN in sample 0 and not sent at all in sample 1. Both must stay out of
    // the extremes, yet only the second is a gap.
    feeder.add({{{0, std::numeric_limits<double>::quiet_NaN()}, {1, 1}}, {{1, 2}}});
    QVERIFY(std::isnan(store.value(0, 0)));
    QVERIFY(!SampleStore::isGap(store.value(0, 0)));
    QVERIFY(SampleStore::isGap(store.value(0, 1)));
    QVERIFY(store.minMax(0, 0, 2).empty());
}

void TestSampleStore::timesAreSharedByARead() {
    SampleStore store;
    store.setChannelNames({"1"});
    PlotBatch batch;
    for (int i = 0; i < 3; ++i) {
        batch.values.push_back(PlotValue{0, double(i)});
        batch.sampleEnds.push_back(std::uint32_t(batch.values.size()));
    }
    store.append(batch, 1'000'000'000);
    // The same batch again, 2,500,000 ns after the first: times count from the first stamp in
    // microseconds, so its samples are at 2500.
    store.append(batch, 1'002'500'000);
    // A stamp older than the last does not send time back.
    store.append(batch, 1'001'000'000);
    // Over an hour later: past 32 bits of microseconds within a block.
    store.append(batch, 1'000'000'000 + 5'000'000'000'000);
    const std::vector<std::int64_t> times{
        0, 0, 0, 2500, 2500, 2500, 2500, 2500, 2500, 5'000'000'000, 5'000'000'000, 5'000'000'000};
    for (std::size_t s = 0; s < times.size(); ++s)
        QCOMPARE(store.timeUs(std::int64_t(s)), times[s]);
    // Finds the first of the samples that share a time: 1 leads to sample 3, the first at 2500,
    // and 2501 skips all those at 2500 and leads to sample 9.
    QCOMPARE(store.sampleAtOrAfterUs(1), std::int64_t(3));
    QCOMPARE(store.sampleAtOrAfterUs(2501), std::int64_t(9));
}

void TestSampleStore::csv() {
    SampleStore store;
    store.setChannelNames({"t", "h,1", "2"});
    Feeder feeder{store};
    feeder.add({{{0, 23.5}, {1, 0.1}}, {{0, -1e-7}, {2, 1e308}}});
    // Comes on top of the 1 ms that add() has already moved on, so the third sample is at 1.235567
    // s.
    feeder.timeNs += 1'234'567'000;
    feeder.add({{{1, std::numeric_limits<double>::quiet_NaN()},
                 {2, -std::numeric_limits<double>::infinity()}}});
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QVERIFY(writePlotCsv(store, out));
    // The name with a comma is quoted, a gap is an empty field, and NaN and infinity are written
    // out as words. Exponents have a sign and at least two digits.
    QCOMPARE(out.data(), "sample,time_s,t,\"h,1\",2\n"
                         "0,0.000000,23.5,0.1,\n"
                         "1,0.000000,-1e-07,,1e+308\n"
                         "2,1.235567,,nan,-inf\n"_ba);
}

// A snapshot taken in the middle of a block keeps what was there, while the
// store goes on filling that block, starts new ones and drops the oldest.
void TestSampleStore::snapshotStaysAsTaken() {
    SampleStore store(3 * SampleStore::kBlock);
    store.setChannelNames({"a", "b"});
    Feeder feeder{store};
    // One read of count samples, with b the negative of a, so a mix-up of the channels would show.
    const auto add = [&](std::int64_t count, double base) {
        std::vector<std::vector<std::pair<int, double>>> samples;
        for (std::int64_t i = 0; i < count; ++i)
            samples.push_back({{0, base + double(i)}, {1, -base - double(i)}});
        feeder.add(samples);
    };
    // Two full blocks and 100 samples of a third, so the snapshot is taken while a block is partly
    // filled.
    add(2 * SampleStore::kBlock + 100, 0);
    QBuffer before;
    before.open(QIODevice::WriteOnly);
    QVERIFY(writePlotCsv(store, before));
    const std::unique_ptr<SampleStore> snapshot = store.snapshot();
    add(5 * SampleStore::kBlock, 1e6);
    // The store has now seen 7 blocks and 100 samples and keeps 3 blocks, so it starts at 4 blocks
    // and 100. Nothing the snapshot covers is left in it.
    QVERIFY(store.firstSample() > snapshot->endSample());
    QCOMPARE(snapshot->firstSample(), std::int64_t(0));
    QCOMPARE(snapshot->endSample(), 2 * SampleStore::kBlock + 100);
    // The lowest b belongs to the snapshot's last sample, index 2 * kBlock + 99. Later samples in
    // the same block, near -1e6, must not leak into the extremes.
    QCOMPARE(snapshot->minMax(1, 0, snapshot->endSample()).low,
             -double(2 * SampleStore::kBlock + 99));
    QBuffer after;
    after.open(QIODevice::WriteOnly);
    QVERIFY(writePlotCsv(*snapshot, after));
    QCOMPARE(after.data(), before.data());
    store.clear();
    // Even clearing the store leaves the snapshot's values readable.
    QCOMPARE(snapshot->value(0, 5), 5.0);
}

// No application object is created, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestSampleStore)
#include "tst_samplestore.moc"
