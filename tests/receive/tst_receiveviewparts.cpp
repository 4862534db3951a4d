// The receive area's parts on their own: following new data, the caret and
// selection across removals, and the table from standard keys to actions.

#include "receive/FollowPolicy.h"
#include "receive/ReceiveAreaKeys.h"
#include "receive/ReceiveText.h"
#include "receive/TextCursor.h"

#include <QKeyEvent>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs three parts of the receive area through tables of cases, with no widget between them and
// the checks. A function ending in _data fills the rows, and Qt Test then calls the function it is
// named after once for each row. The follow test replays a string of steps on a FollowPolicy, the
// cursor test removes text and then tells the cursor, and the key test turns the platform's own
// bindings into key presses. Each row makes its own objects, so the order of the rows does not
// matter.
Q_DECLARE_METATYPE(QKeySequence::StandardKey)
Q_DECLARE_METATYPE(KeyAction)

class tst_ReceiveViewParts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Steps: o on, f off, d data arrives, s a scroll away from the end, e a
    // scroll that shows the end, c a caret move away from the end, C a caret
    // move to the end, x the area emptied.
    void followPolicy_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("follows");
        QTest::addColumn<bool>("reveals");
        QTest::newRow("off") << u"d"_s << false << false;
        QTest::newRow("on, data") << u"od"_s << true << true;
        QTest::newRow("on, no data") << u"o"_s << true << false;
        QTest::newRow("scrolled away") << u"osd"_s << false << false;
        QTest::newRow("scrolled back to the end") << u"osed"_s << true << true;
        // The end is still in view here, as c passes true for it; it is the caret leaving the end
        // that stops the following.
        QTest::newRow("caret moved away, end in view") << u"ocd"_s << false << false;
        QTest::newRow("caret moved to the end") << u"ocCd"_s << true << true;
        // The d leaves a move due, and the f after it must drop that move, or the view would jump
        // once more with following switched off.
        QTest::newRow("turned off with a move due") << u"odf"_s << false << false;
        // Switching on anew forgets the scroll away: "osd" does not follow, but with "fo" put in
        // before the d it does.
        QTest::newRow("turned on again after moving away") << u"osfod"_s << true << true;
        // reset() forgets the scroll away and keeps the switch on, as the steps hold no second o.
        QTest::newRow("emptied after moving away") << u"osxd"_s << true << true;
    }
    void followPolicy() {
        QFETCH(QString, steps);
        QFETCH(bool, follows);
        QFETCH(bool, reveals);
        FollowPolicy follow;
        for (const QChar step : steps) {
            switch (step.unicode()) {
            case u'o':
                follow.setOn(true);
                break;
            case u'f':
                follow.setOn(false);
                break;
            case u'd':
                follow.dataArrived();
                break;
            case u's':
                // The three flags, by the steps that pass them: the end is in view, the caret was
                // moved, the caret is at the end.
                follow.userMoved(false, false, false);
                break;
            case u'e':
                follow.userMoved(true, false, false);
                break;
            case u'c':
                follow.userMoved(true, true, false);
                break;
            case u'C':
                follow.userMoved(true, true, true);
                break;
            case u'x':
                follow.reset();
                break;
            }
        }
        QCOMPARE(follow.follows(), follows);
        QCOMPARE(follow.takeReveal(), reveals);
        // Taking the reveal also clears it, so one arrival of data gives at most one move; a
        // second call finds nothing, whatever the row.
        QVERIFY(!follow.takeReveal());
    }

    void cursorAcrossRemovals_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<qsizetype>("anchor");
        QTest::addColumn<qsizetype>("caret");
        QTest::addColumn<qsizetype>("pos");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<qsizetype>("anchorAfter");
        QTest::addColumn<qsizetype>("caretAfter");
        // "cde" goes: the caret at 6 lies behind it and moves back by 3 to 3, while the anchor at
        // 1 stays.
        QTest::newRow("behind the removal")
            << u"abcdef"_s << qsizetype(1) << qsizetype(6) << qsizetype(2) << qsizetype(3)
            << qsizetype(1) << qsizetype(3);
        // Both ends lie within the removed range and land on its start at 2, so the selection ends
        // up empty.
        QTest::newRow("inside the removal")
            << u"abcdef"_s << qsizetype(3) << qsizetype(4) << qsizetype(2) << qsizetype(3)
            << qsizetype(2) << qsizetype(2);
        QTest::newRow("before the removal")
            << u"abcdef"_s << qsizetype(0) << qsizetype(1) << qsizetype(2) << qsizetype(3)
            << qsizetype(0) << qsizetype(1);
        // "a\rX\nb" less the X: the caret before the '\n' would split "\r\n".
        QTest::newRow("into a line break made whole")
            << u"a\rX\nb"_s << qsizetype(4) << qsizetype(3) << qsizetype(2) << qsizetype(1)
            << qsizetype(3) << qsizetype(1);
        QTest::newRow("the front") << u"abcdef"_s << qsizetype(5) << qsizetype(1) << qsizetype(0)
                                   << qsizetype(2) << qsizetype(3) << qsizetype(0);
    }
    void cursorAcrossRemovals() {
        QFETCH(QString, before);
        QFETCH(qsizetype, anchor);
        QFETCH(qsizetype, caret);
        QFETCH(qsizetype, pos);
        QFETCH(qsizetype, count);
        QFETCH(qsizetype, anchorAfter);
        QFETCH(qsizetype, caretAfter);
        ReceiveText text;
        text.append(before);
        TextCursor cursor;
        cursor.select(anchor, caret);
        QCOMPARE(cursor.hasSelection(), anchor != caret);
        text.remove(pos, count);
        // The cursor is given the text as it is after the removal; only there do '\r' and '\n'
        // stand side by side.
        cursor.textRemoved(pos, count, text);
        QCOMPARE(cursor.anchor(), anchorAfter);
        QCOMPARE(cursor.position(), caretAfter);
    }

    void keysMapToActions_data() {
        QTest::addColumn<QKeySequence::StandardKey>("key");
        QTest::addColumn<KeyAction>("action");
        QTest::addColumn<bool>("select");
        QTest::newRow("SelectAll") << QKeySequence::SelectAll << KeyAction::SelectAll << false;
        QTest::newRow("Paste") << QKeySequence::Paste << KeyAction::Paste << false;
        QTest::newRow("MoveToNextChar")
            << QKeySequence::MoveToNextChar << KeyAction::NextChar << false;
        QTest::newRow("SelectPreviousWord")
            << QKeySequence::SelectPreviousWord << KeyAction::PreviousWord << true;
        QTest::newRow("SelectNextPage")
            << QKeySequence::SelectNextPage << KeyAction::NextPage << true;
        QTest::newRow("MoveToEndOfLine")
            << QKeySequence::MoveToEndOfLine << KeyAction::LineEnd << false;
        QTest::newRow("MoveToEndOfDocument")
            << QKeySequence::MoveToEndOfDocument << KeyAction::DocumentEnd << false;
        QTest::newRow("SelectStartOfDocument")
            << QKeySequence::SelectStartOfDocument << KeyAction::DocumentStart << true;
        QTest::newRow("Delete") << QKeySequence::Delete << KeyAction::DeleteNextChar << false;
        QTest::newRow("DeleteStartOfWord")
            << QKeySequence::DeleteStartOfWord << KeyAction::DeletePreviousWord << false;
        QTest::newRow("InsertParagraphSeparator")
            << QKeySequence::InsertParagraphSeparator << KeyAction::InsertLineBreak << false;
    }
    void keysMapToActions() {
        QFETCH(QKeySequence::StandardKey, key);
        QFETCH(KeyAction, action);
        QFETCH(bool, select);
        // The bindings come from the platform, so the keys differ between systems. Only the first
        // one is tried, and an empty list fails the row before first() is reached.
        const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
        QVERIFY2(!bindings.isEmpty(), "the platform binds no key to it");
        const QKeyCombination combination = bindings.first()[0];
        const QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
        const KeyBinding *binding = receiveAreaKeyFor(&press);
        QVERIFY(binding);
        QCOMPARE(binding->action, action);
        QCOMPARE(binding->select, select);
    }

    void plainLettersAreNoBinding() {
        const QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
        QVERIFY(!receiveAreaKeyFor(&press));
    }
};

// Sets up a GUI application, which the key bindings need for asking the platform's theme.
QTEST_MAIN(tst_ReceiveViewParts)
#include "tst_receiveviewparts.moc"
