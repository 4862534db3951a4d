// The find engine on a store large enough to be searched in parts on several
// threads: the match nearest the start point wins in either direction, also
// one that straddles the border of two parts or of two slices, and a search
// wraps only when nothing lies on its side of the start.

#include "receive/ReceiveFind.h"
#include "receive/ReceiveText.h"

#include <QSignalSpy>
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
} // namespace

class tst_ReceiveFind : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nearestWins_data();
    void nearestWins();
    void hexPairsOnly_data();
    void hexPairsOnly();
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
    find.start(textWith(at), from, makeFindQuery(u"needle"_s, false, Qt::CaseInsensitive),
               backward);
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
    QCOMPARE(findInRange(text, 0, text.size(), makeFindQuery(typed, true, Qt::CaseInsensitive),
                         false, cancel),
             expected);
}

QTEST_GUILESS_MAIN(tst_ReceiveFind)
#include "tst_receivefind.moc"
