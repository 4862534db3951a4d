// The find engine on a store large enough to be searched in parts on several
// threads: the match nearest the start point wins in either direction, also
// one that straddles the border of two parts or of two slices, and a search
// wraps only when nothing lies on its side of the start. Its search of the
// stored form against a plain search of the characters, on stores of mixed
// pieces and edits.

#include "receive/ReceiveFind.h"
#include "receive/ReceiveText.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringMatcher>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
constexpr qsizetype kSize = 40 * kFindSlice + 12345; // a few parts of 16 slices

// 'x' everywhere, "NEEDLE" at each of at.
ReceiveText textWith(const QList<qsizetype> &at) {
    ReceiveText text;
    const QByteArray filler(kFindSlice, 'x');
    while (text.size() < kSize)
        text.appendLatin1(QByteArrayView(filler).first(std::min(kFindSlice, kSize - text.size())));
    for (const qsizetype pos : at) {
        text.remove(pos, 6);
        text.insert(pos, u"NEEDLE"_s);
    }
    return text;
}

bool isHexDigit(QChar c) {
    return QStringView(u"0123456789ABCDEFabcdef").contains(c);
}

// The search as the characters show it, on the whole text at once, with
// what Qt matches by (forward and backward fold a lone half of a pair in
// ways of their own, and so does find).
qsizetype plainFind(const QString &s, qsizetype from, qsizetype to, const FindQuery &q,
                    bool backward) {
    const qsizetype length = q.needle.size();
    from = std::max<qsizetype>(0, from);
    to = std::min(to, s.size() - length + 1);
    if (length == 0 || from >= to)
        return -1;
    const auto pairs = [&](qsizetype i) {
        return !q.wholePairs || ((i == 0 || !isHexDigit(s[i - 1])) &&
                                 (i + length == s.size() || !isHexDigit(s[i + length])));
    };
    if (!backward) {
        const QStringMatcher matcher(q.needle, q.caseSensitivity);
        for (qsizetype i = matcher.indexIn(s, from); i >= 0 && i < to;
             i = matcher.indexIn(s, i + 1)) {
            if (pairs(i))
                return i;
        }
        return -1;
    }
    for (qsizetype i = s.lastIndexOf(q.needle, to - 1, q.caseSensitivity); i >= from;
         i = i > 0 ? s.lastIndexOf(q.needle, i - 1, q.caseSensitivity) : -1) {
        if (pairs(i))
            return i;
    }
    return -1;
}

// Pieces of text that look like what the search must tell apart: hex pairs
// typed as text, stamps, letters whose case folds (the Kelvin sign into
// 'k', the long s into 's'), Chinese, a pair and its halves apart.
const QStringList kFragments{u"0D 0A"_s,
                             u"0d0a "_s,
                             u"[12:00:00.000] "_s,
                             u"TX "_s,
                             u"RX "_s,
                             u"error "_s,
                             u"ERROR\r\n"_s,
                             u"\u4E2D\u6587"_s,
                             u"\u00E9\u00C9"_s,
                             u"\u017F"_s,
                             u"\u212A"_s,
                             u"sKs"_s,
                             u"\U0001F600"_s,
                             QString(QChar(0xD83D)),
                             QString(QChar(0xDE00)),
                             u"\r"_s,
                             u"\n"_s,
                             u"A"_s,
                             u"\uFFFD"_s,
                             u"\u00E9\uFFFD"_s,
                             u" "_s};

const QStringList kNeedles{u"0D 0A"_s,
                           u"0d0a"_s,
                           u"D 0"_s,
                           u"0D 0"_s,
                           u"A"_s,
                           u"a"_s,
                           u"0"_s,
                           u" "_s,
                           u"  "_s,
                           u"DA"_s,
                           u"AD DA"_s,
                           u"A0 0"_s,
                           u"error"_s,
                           u"ERROR"_s,
                           u"k"_s,
                           u"S"_s,
                           u"\u017F"_s,
                           u"\u212A"_s,
                           u"\u4E2D\u6587"_s,
                           u"\u00E9"_s,
                           u"\u00C9"_s,
                           u"\U0001F600"_s,
                           QString(QChar(0xD83D)),
                           QString(QChar(0xDE00)),
                           u"\r\n"_s,
                           u"\n"_s,
                           u"[12:"_s,
                           u"TX 0"_s,
                           u"0A\r"_s,
                           u"E 0D"_s,
                           u"\uFFFD"_s,
                           u"A\uFFFD"_s,
                           u"\uFFFD\u00E9"_s};

ReceiveText randomStore(quint32 seed, int steps, int bigEvery) {
    QRandomGenerator random(seed);
    static constexpr char kBytes[] = {'\x0D', '\x0A', '\xDA', '\xAD', '\xA0',
                                      '\x00', '\xD0', '\xE5', '\x0E'};
    ReceiveText text;
    for (int step = 0; step < steps; ++step) {
        const int what = random.bounded(10);
        if (what < 4) {
            const qsizetype n = bigEvery > 0 && step % bigEvery == 0 ? 70000 + random.bounded(1000)
                                                                     : 1 + random.bounded(40);
            QByteArray bytes(n, Qt::Uninitialized);
            for (char &b : bytes)
                b = kBytes[random.bounded(int(sizeof kBytes))];
            if (random.bounded(3) == 0) {
                // A stamped frame line, and sometimes more of it.
                ReceiveText::FrameLine line;
                line.flags = ReceiveFrameRecords::NewLine | ReceiveFrameRecords::Stamp |
                             ReceiveFrameRecords::Received;
                line.msOfDay = 12 * 3'600'000 + random.bounded(1000);
                text.appendFrameLine(line, bytes);
                if (random.bounded(2) == 0)
                    text.extendFrameLine(bytes);
            } else {
                text.appendHex(bytes, random.bounded(4) != 0);
            }
        } else if (what < 7) {
            QString s;
            for (int k = random.bounded(1, 5); k > 0; --k)
                s += kFragments[random.bounded(kFragments.size())];
            if (bigEvery > 0 && step % bigEvery == 1)
                s = s.repeated(3000);
            text.append(s);
        } else if (what < 8) {
            text.appendLatin1(QByteArrayView("sensor 0D 0A\r\n"));
        } else if (what < 9) {
            text.insert(random.bounded(text.size() + 1),
                        kFragments[random.bounded(kFragments.size())]);
        } else {
            text.remove(random.bounded(text.size() + 1), random.bounded(1, 8));
        }
    }
    return text;
}
} // namespace

class tst_ReceiveFind : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nearestWins_data();
    void nearestWins();
    void hexPairsOnly_data();
    void hexPairsOnly();
    void storedFormAsCharacters_data();
    void storedFormAsCharacters();
};

void tst_ReceiveFind::nearestWins_data() {
    QTest::addColumn<QList<qsizetype>>("at");
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<qsizetype>("expected"); // -1: not found
    QTest::addColumn<bool>("wrapped");
    const qsizetype part = 16 * kFindSlice;
    const QList<qsizetype> spread{100, part - 3, 2 * part + 7, kSize - 6};
    QTest::newRow("forward from 0") << spread << qsizetype(0) << false << qsizetype(100) << false;
    QTest::newRow("forward from 101, across a part border")
        << spread << qsizetype(101) << false << part - 3 << false;
    QTest::newRow("forward from after the last wraps")
        << spread << kSize - 5 << false << qsizetype(100) << true;
    QTest::newRow("backward from the end") << spread << kSize << true << kSize - 6 << false;
    QTest::newRow("backward from 2 parts + 7")
        << spread << 2 * part + 7 << true << part - 3 << false;
    QTest::newRow("backward from 100 wraps")
        << spread << qsizetype(100) << true << kSize - 6 << true;
    QTest::newRow("only at the end, forward")
        << QList<qsizetype>{kSize - 6} << qsizetype(0) << false << kSize - 6 << false;
    QTest::newRow("across a slice border") << QList<qsizetype>{3 * kFindSlice - 2} << qsizetype(0)
                                           << false << 3 * kFindSlice - 2 << false;
    QTest::newRow("none") << QList<qsizetype>{} << qsizetype(5) << false << qsizetype(-1) << false;
}

void tst_ReceiveFind::nearestWins() {
    QFETCH(QList<qsizetype>, at);
    QFETCH(qsizetype, from);
    QFETCH(bool, backward);
    QFETCH(qsizetype, expected);
    QFETCH(bool, wrapped);
    ReceiveFind find;
    QSignalSpy found(&find, &ReceiveFind::found);
    QSignalSpy notFound(&find, &ReceiveFind::notFound);
    find.start(textWith(at), from,
               makeFindQuery(u"needle"_s, DisplayMode::Text, Qt::CaseInsensitive), backward);
    QTRY_VERIFY_WITH_TIMEOUT(found.size() + notFound.size() == 1, 60000);
    if (expected < 0) {
        QCOMPARE(notFound.size(), 1);
        return;
    }
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0][0].value<qsizetype>(), expected);
    QCOMPARE(found[0][2].toBool(), wrapped);
}

void tst_ReceiveFind::hexPairsOnly_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qsizetype>("expected");
    // " 10 D0 A0 0D 0A" : the first "0D 0A" as text would be no pair at all.
    QTest::newRow("0d0a") << u"0d0a"_s << qsizetype(10);
    QTest::newRow("0D  0A") << u"0D  0A"_s << qsizetype(10);
    QTest::newRow("D0 A0") << u"D0 A0"_s << qsizetype(4);
    QTest::newRow("0 D") << u"0 D"_s << qsizetype(2);
    QTest::newRow("0D0") << u"0D0"_s << qsizetype(-1);
}

void tst_ReceiveFind::hexPairsOnly() {
    QFETCH(QString, typed);
    QFETCH(qsizetype, expected);
    ReceiveText text;
    text.append(u" 10 D0 A0 0D 0A"_s);
    const std::atomic_bool cancel{false};
    QCOMPARE(findInRange(text, 0, text.size(),
                         makeFindQuery(typed, DisplayMode::Hex, Qt::CaseInsensitive), false,
                         cancel),
             expected);
}

void tst_ReceiveFind::storedFormAsCharacters_data() {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("bigEvery"); // a hex piece past a chunk and a long text now and then
    QTest::newRow("short pieces, mixed") << 1u << 300 << 0;
    QTest::newRow("short pieces, mixed, other seed") << 2u << 300 << 0;
    QTest::newRow("many edits") << 3u << 1200 << 0;
    QTest::newRow("pieces past a chunk") << 4u << 40 << 7;
}

// Random needles (from a list and cut from the text itself, their case
// turned or not), either display, both cases, both ways, random ranges.
void tst_ReceiveFind::storedFormAsCharacters() {
    QFETCH(quint32, seed);
    QFETCH(int, steps);
    QFETCH(int, bigEvery);
    const ReceiveText text = randomStore(seed, steps, bigEvery);
    const QString chars = text.toString();
    QRandomGenerator random(seed * 7919u);
    const std::atomic_bool cancel{false};
    int found = 0;
    for (int round = 0; round < 1500; ++round) {
        QString typed = kNeedles[random.bounded(kNeedles.size())];
        if (random.bounded(2) == 0 && chars.size() > 20) {
            typed = chars.mid(random.bounded(chars.size() - 12), random.bounded(1, 12));
            if (random.bounded(3) == 0)
                typed = typed.toLower();
        }
        const bool hex = random.bounded(2) == 0;
        const auto cs = random.bounded(2) == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const FindQuery query =
            makeFindQuery(typed, hex ? DisplayMode::Hex : DisplayMode::Text, cs);
        const bool backward = random.bounded(2) == 0;
        qsizetype from = random.bounded(chars.size() + 1);
        qsizetype to = random.bounded(chars.size() + 2);
        if (random.bounded(3) == 0)
            from = 0, to = chars.size();
        const qsizetype expected = plainFind(chars, from, to, query, backward);
        const qsizetype actual = findInRange(text, from, to, query, backward, cancel);
        if (actual != expected) {
            qWarning().noquote() << "needle" << query.needle << "hex" << hex << "case" << cs
                                 << "backward" << backward << "from" << from << "to" << to;
        }
        QCOMPARE(actual, expected);
        found += expected >= 0;
    }
    QVERIFY2(found > 300, qPrintable(QString::number(found))); // the table finds things
}

QTEST_GUILESS_MAIN(tst_ReceiveFind)
#include "tst_receivefind.moc"
