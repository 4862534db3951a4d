// Automatic replies: a match split over reads and one that comes twice in a
// read are each answered once, delays hold, disabled rules and a disabled
// page stay quiet, and the rate bound drops the excess and says so once.

#include "transmit/ReplyEngine.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Line end and checksum stay at ReplyRule's own defaults; a test that needs them sets them on the
// result.
ReplyRule rule(const QString &match, ContentMode matchMode, const QString &reply,
               ContentMode replyMode, int delayMs = 0, bool enabled = true) {
    ReplyRule r;
    r.match = match;
    r.matchMode = matchMode;
    r.reply = reply;
    r.replyMode = replyMode;
    r.delayMs = delayMs;
    r.enabled = enabled;
    return r;
}

// A line that takes every reply, kept in `line`.
ReplyEngine::Write appendTo(QByteArray &line) {
    // The lambda keeps a reference, so the byte array must outlive the engine; the tests declare
    // it first.
    return [&line](const QByteArray &bytes) {
        line += bytes;
        return true;
    };
}

} // namespace

// Each test gives the engine a write function that records, then feeds it bytes as a port would.
// Rules without a delay are checked straight after feed(), so their replies must be written before
// it returns.
class tst_ReplyEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersAcrossReadsAndTwiceInOne();
    void quietWhenOff();
    void waitsItsDelay();
    void boundsTheRate();
    void listsUnusableRules();
};

void tst_ReplyEngine::answersAcrossReadsAndTwiceInOne() {
    QByteArray line;
    ReplyEngine engine(appendTo(line), nullptr);
    ReplyRule pong = rule(u"PING"_s, ContentMode::Text, u"PONG"_s, ContentMode::Text);
    pong.lineEnd = LineEnd::CrLf;
    ReplyRule ack = rule(u"AA 55"_s, ContentMode::Hex, u"06"_s, ContentMode::Hex);
    // XOR over the single byte 06 is 06 again, so one reply goes out as 06 06.
    ack.checksum = ChecksumKind::Xor8;
    engine.setRules({pong, ack}, TextEncoding::Utf8);
    engine.setEnabled(true);
    // Ends in the middle of PING; the engine has to carry the half match into the next feed().
    engine.feed("xxPI");
    QCOMPARE(line, QByteArray());
    engine.feed("NGyy");
    QCOMPARE(line, QByteArray("PONG\r\n"));
    line.clear();
    engine.feed(QByteArray::fromHex("AA5500AA55"));
    // AA 55 occurs twice, on both sides of the 00, and each time brings 06 06.
    QCOMPARE(line.toHex(' '), QByteArray("06 06 06 06"));
    // One PONG and two acknowledgements; the count is of replies, not of bytes.
    QCOMPARE(engine.repliesSent(), 3);
}

void tst_ReplyEngine::quietWhenOff() {
    QByteArray line;
    ReplyEngine engine(appendTo(line), nullptr);
    engine.setRules({rule(u"a"_s, ContentMode::Text, u"1"_s, ContentMode::Text, 0, false),
                     rule(u"b"_s, ContentMode::Text, u"2"_s, ContentMode::Text)},
                    TextEncoding::Utf8);
    engine.feed("ab");
    QCOMPARE(line, QByteArray()); // the page is off
    engine.setEnabled(true);
    // The bytes fed while the page was off are not answered afterwards: the single 2 comes from
    // this feed.
    engine.feed("ab");
    QCOMPARE(line, QByteArray("2")); // rule a is off
}

void tst_ReplyEngine::waitsItsDelay() {
    QByteArray line;
    QElapsedTimer clock;
    qint64 at = -1;
    ReplyEngine engine(
        [&](const QByteArray &b) {
            line += b;
            at = clock.elapsed();
            return true;
        },
        nullptr);
    engine.setRules({rule(u"go"_s, ContentMode::Text, u"ok"_s, ContentMode::Text, 80)},
                    TextEncoding::Utf8);
    engine.setEnabled(true);
    // Started right before the feed, so `at` measures from the match to the write.
    clock.start();
    engine.feed("go");
    // A delayed reply must not be written from inside feed().
    QCOMPARE(line, QByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(line, QByteArray("ok"), 5000);
    QVERIFY2(at >= 80, qPrintable(QString::number(at)));
    // A reset forgets replies not yet sent.
    engine.feed("go");
    engine.reset();
    // Longer than the rule's 80 ms, so a reply that survived the reset would have arrived by now.
    QTest::qWait(150);
    QCOMPARE(line, QByteArray("ok"));
}

void tst_ReplyEngine::boundsTheRate() {
    qint64 written = 0;
    ReplyEngine engine(
        [&](const QByteArray &) {
            ++written;
            return true;
        },
        nullptr);
    QSignalSpy dropping(&engine, &ReplyEngine::droppingReplies);
    engine.setRules({rule(u"x"_s, ContentMode::Text, u"y"_s, ContentMode::Text)},
                    TextEncoding::Utf8);
    engine.setEnabled(true);
    // One match per byte, so a single read already goes past the bound.
    engine.feed(QByteArray(1500, 'x'));
    engine.feed(QByteArray(10, 'x'));
    QCOMPARE(written, ReplyEngine::kMaxRepliesPerSecond);
    // 1500 + 10 matches less the 1000 written. The figure ties the test to a bound of 1000 and
    // needs both feeds to fall within the same second.
    QCOMPARE(engine.repliesDropped(), 510);
    // Drops happen in both feeds, yet the signal comes once for the whole run of them.
    QCOMPARE(dropping.size(), 1);
}

void tst_ReplyEngine::listsUnusableRules() {
    ReplyEngine engine([](const QByteArray &) { return true; }, nullptr);
    engine.setRules({rule(u"12 zz"_s, ContentMode::Hex, u"01"_s, ContentMode::Hex),
                     rule(u"01"_s, ContentMode::Hex, u"123"_s, ContentMode::Hex),
                     rule(u""_s, ContentMode::Text, u"x"_s, ContentMode::Text),
                     rule(u"ok"_s, ContentMode::Text, u"x"_s, ContentMode::Text)},
                    TextEncoding::Utf8);
    // Positions in the list given to setRules(): the first has a match that is not hex, the second
    // a hex reply with an odd number of digits. The last rule is usable and stays out.
    QCOMPARE(engine.unusableRules(), (QList<int>{0, 1, 2}));
}

QTEST_GUILESS_MAIN(tst_ReplyEngine)
#include "tst_replyengine.moc"
