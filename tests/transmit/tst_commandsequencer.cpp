// Sequences of quick-send entries: order, each entry's delay on one schedule,
// looping until stopped, and how a sequence ends when an entry is refused or
// the port goes.

#include "transmit/CommandSequencer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// Lets a Progress sit in a QVariant, which is how QSignalSpy keeps the arguments that
// lastProgress() reads back.
Q_DECLARE_METATYPE(CommandSequencer::Progress)

namespace {

CommandEntry entry(const QString &name, int delayMs) {
    CommandEntry e;
    e.name = name;
    e.content = u"01"_s;
    e.delayMs = delayMs;
    e.checked = true;
    return e;
}

// Plays the port for a sequencer and records what it was given. sender() captures this object, so
// it must outlive the sequencer; the tests declare it first for that reason.
struct Line {
    QStringList sent;
    QList<qint64> at; // ms since the start
    QElapsedTimer clock;
    CommandSequencer::SendResult answer = CommandSequencer::SendResult::Sent;
    QString refuse; // an entry of this name is refused

    // Refusal is tested before anything is recorded, so a refused entry leaves no trace in `sent`.
    // Names and times are appended together, which makes at[i] the time of sent[i]; the times mean
    // something only in a test that started `clock`.
    CommandSequencer::Send sender() {
        return [this](const CommandEntry &e) {
            if (e.name == refuse)
                return CommandSequencer::SendResult::Refused;
            if (answer != CommandSequencer::SendResult::Sent)
                return answer;
            sent.append(e.name);
            at.append(clock.elapsed());
            return CommandSequencer::SendResult::Sent;
        };
    }
};

// Reads the newest emission, so the spy must already hold at least one; callers check wait() or
// the count first.
CommandSequencer::Progress lastProgress(QSignalSpy &spy) {
    return spy.last().at(0).value<CommandSequencer::Progress>();
}

} // namespace

class tst_CommandSequencer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before the first test, so the type is known by the time a spy has to record it.
    void initTestCase() { qRegisterMetaType<CommandSequencer::Progress>(); }
    void sendsInOrderWithEachDelay();
    void loopsUntilStopped();
    void waitsWhileTheLineIsBusy();
    void endings_data();
    void endings();
};

void tst_CommandSequencer::sendsInOrderWithEachDelay() {
    Line line;
    CommandSequencer sequencer(line.sender(), nullptr);
    QSignalSpy finished(&sequencer, &CommandSequencer::finished);
    line.clock.start();
    // An entry's delay is waited after that entry and before the next: a goes at 0, b at 120, c at
    // 120 as well, d at 180.
    sequencer.start({entry(u"a"_s, 120), entry(u"b"_s, 0), entry(u"c"_s, 60), entry(u"d"_s, 0)},
                    false);
    QVERIFY(finished.wait(5000));
    QCOMPARE(line.sent, (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    QVERIFY2(line.at[1] >= 120, qPrintable(QString::number(line.at[1])));
    QCOMPARE(line.at[2] - line.at[1] < 60, true); // b's delay is 0
    // 120 + 0 + 60, measured from the start and not from c.
    QVERIFY(line.at[3] >= 180);
    const auto progress = lastProgress(finished);
    QCOMPARE(progress.end, CommandSequencer::End::Done);
    // The finished round keeps its count: one round of four entries ends as rounds 1 and sent 4,
    // not as sent 0.
    QCOMPARE(progress.sent, 4);
    QCOMPARE(progress.rounds, 1);
    QVERIFY(!sequencer.isRunning());
}

void tst_CommandSequencer::loopsUntilStopped() {
    Line line;
    CommandSequencer sequencer(line.sender(), nullptr);
    QSignalSpy finished(&sequencer, &CommandSequencer::finished);
    sequencer.start({entry(u"a"_s, 1), entry(u"b"_s, 1)}, true);
    // Seven sends of a two-entry sequence are three whole rounds and one more entry, which is what
    // allows rounds >= 3 to be required below.
    QTRY_VERIFY_WITH_TIMEOUT(line.sent.size() >= 7, 5000);
    sequencer.stop();
    // No event loop runs between stop() and this line, so finished must be emitted from within
    // stop().
    QCOMPARE(finished.size(), 1);
    const auto progress = lastProgress(finished);
    QCOMPARE(progress.end, CommandSequencer::End::Stopped);
    QVERIFY(progress.rounds >= 3);
    // While looping, `sent` counts the current round only. Stopped after the seventh send, that is
    // 3 * 2 + 1 = 7.
    QCOMPARE(progress.rounds * 2 + progress.sent, int(line.sent.size()));
    const qsizetype count = line.sent.size();
    QTest::qWait(20); // nothing more may come once stopped
    QCOMPARE(line.sent.size(), count);
}

void tst_CommandSequencer::waitsWhileTheLineIsBusy() {
    Line line;
    int busyTries = 3;
    CommandSequencer sequencer(
        [&](const CommandEntry &e) {
            // The name is tested first, so a and c never use up a busy answer. For b the counter
            // goes 3, 2, 1 with Busy each time, and the fourth try finds 0 and is sent.
            if (e.name == u"b"_s && busyTries-- > 0)
                return CommandSequencer::SendResult::Busy;
            return line.sender()(e);
        },
        nullptr);
    QSignalSpy finished(&sequencer, &CommandSequencer::finished);
    sequencer.start({entry(u"a"_s, 0), entry(u"b"_s, 0), entry(u"c"_s, 0)}, false);
    // wait() counts only a signal emitted after it is called, so start() must return before the
    // sequence ends, even with every delay 0.
    QVERIFY(finished.wait(5000));
    QCOMPARE(line.sent, (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // The try that finds 0 still decrements, so -1 means b was offered exactly four times: three
    // busy answers and one send.
    QCOMPARE(busyTries, -1);
}

// `end` travels as an int, so endings() casts the reported value too. `at` is the entry the
// sequence had come to, which is b in both rows although only a was sent.
void tst_CommandSequencer::endings_data() {
    QTest::addColumn<QString>("refuse");
    QTest::addColumn<bool>("closeAfterFirst");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QString>("at");
    QTest::newRow("bad hex in b") << u"b"_s << false << int(CommandSequencer::End::Refused) << 1
                                  << u"b"_s;
    QTest::newRow("port closed after a")
        << QString() << true << int(CommandSequencer::End::PortClosed) << 1 << u"b"_s;
}

void tst_CommandSequencer::endings() {
    QFETCH(QString, refuse);
    QFETCH(bool, closeAfterFirst);
    QFETCH(int, end);
    QFETCH(int, sent);
    QFETCH(QString, at);
    Line line;
    line.refuse = refuse;
    CommandSequencer sequencer(line.sender(), nullptr);
    QSignalSpy finished(&sequencer, &CommandSequencer::finished);
    // Closing from a 5 ms timer puts portClosed() outside the entrySent emission and well inside
    // the 50 ms wait after a, so b is next but not yet offered.
    if (closeAfterFirst)
        connect(&sequencer, &CommandSequencer::entrySent, &sequencer,
                [&] { QTimer::singleShot(5, &sequencer, [&] { sequencer.portClosed(); }); });
    // Looping is on, so the sequence cannot run out by itself and only the ending under test can
    // finish it.
    sequencer.start({entry(u"a"_s, 50), entry(u"b"_s, 0), entry(u"c"_s, 0)}, true);
    QVERIFY(finished.wait(5000));
    const auto progress = lastProgress(finished);
    QCOMPARE(int(progress.end), end);
    QCOMPARE(progress.sent, sent);
    QCOMPARE(progress.entry, at);
    QCOMPARE(line.sent, QStringList{u"a"_s});
}

QTEST_GUILESS_MAIN(tst_CommandSequencer)
#include "tst_commandsequencer.moc"
