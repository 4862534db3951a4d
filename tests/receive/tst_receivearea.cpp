// The receive area as a user meets it: real key, mouse and wheel events,
// the clipboard, input methods and the accessible interface.

#include "receive/AccessibleTextWindow.h"
#include "receive/ReceiveArea.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
// The unit for the horizontal checks, kept as a fraction because a cell need not be a whole number
// of pixels wide. It holds for each character because startsEmptyWithFixedFont() checks that the
// font is monospaced.
double cellWidth(const ReceiveArea &a) {
    return QFontMetricsF(a.font()).horizontalAdvance(QLatin1Char('0'));
}
// Rounded up to whole pixels, so that fit() never makes the area a fraction of a line too low for
// its rows.
int lineHeight(const ReceiveArea &a) {
    return int(std::ceil(QFontMetricsF(a.font()).lineSpacing()));
}

// Sizes the area to exactly `columns` cells and `rows` lines.
void fit(ReceiveArea &a, int columns, int rows) {
    // The frame counts on both sides. The constants in the sum have to agree with the space the
    // area keeps around its text; startsEmptyWithFixedFont() and breaks() compare the resulting
    // columns with those asked for.
    const int fw = a.frameWidth();
    a.resize(2 * fw + 8 + 1 + int(std::ceil(columns * cellWidth(a))),
             2 * fw + 8 + rows * lineHeight(a));
}

// Returns the text as it is broken on screen, each line with its trailing blanks and line break
// characters. "ab\ncd" gives "ab\n" from 0 to 3 and "cd" from 3 to 5. An empty line after a final
// line break is not listed, because the walk ends once a line reaches the end of the text.
QStringList screenLines(const ReceiveArea &a) {
    QStringList lines;
    qsizetype pos = 0;
    while (true) {
        const auto [start, end] = a.lineBounds(pos);
        lines.append(a.text(start, end - start));
        // The second condition covers empty bounds, which would otherwise leave pos where it is
        // and loop forever.
        if (end >= a.size() || end == start)
            break;
        // Bounds are half open, so the end of one line is the start of the next.
        pos = end;
    }
    return lines;
}

// Each line ends in LF, so the area shows one more, empty line at the end: numberedLines(100)
// takes 101 lines on screen.
QString numberedLines(int count) {
    QString s;
    for (int i = 0; i < count; ++i)
        s += QStringLiteral("line %1\n").arg(i);
    return s;
}

// Position of the start of "line n" in numberedLines().
qsizetype lineStart(const ReceiveArea &a, int n) {
    return a.text().indexOf(QStringLiteral("line %1\n").arg(n));
}

// One pixel inside the left edge of the character, so that a click there means the position before
// it and not the one behind it. The position has to be in view for the point to be of use.
QPoint cellPoint(const ReceiveArea &a, qsizetype pos) {
    const QRect r = a.characterRect(pos);
    return QPoint(r.left() + 1, r.center().y());
}

// Typed text beyond ASCII, as a keyboard layout delivers it.
void typeText(QWidget *w, const QString &text) {
    // Sends one press and release per UTF-16 unit, with the text in the event and no known key
    // code. Pass characters that fit in one unit; a surrogate pair would arrive as two separate
    // keys.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// What the accessibility layer was told, copied while the event lives.
struct ToldEvent {
    QAccessible::Event type;
    // Stays -1 for events that are not about a text change.
    int position = -1;
    qsizetype removed = 0;  // length of the removed text carried
    qsizetype inserted = 0; // length of the inserted text carried
    bool carriesText = false;
};
// Global because the update handler is a plain function and has no object to reach. A test clears
// it right before the action it wants to observe.
QList<ToldEvent> g_told;
QString g_watchedText; // an event carrying this is recorded as carrying text

// Installed as the accessibility update handler by removalsToldToAssistiveTechnology(). The event
// is gone after the call, so its type, position and text lengths are copied, and the text itself
// is reduced to whether it contains g_watchedText.
void recordTold(QAccessibleEvent *event) {
    ToldEvent told{event->type()};
    QString removed;
    QString inserted;
    if (event->type() == QAccessible::TextRemoved) {
        auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
        told.position = e->changePosition();
        removed = e->textRemoved();
    } else if (event->type() == QAccessible::TextInserted) {
        auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
        told.position = e->changePosition();
        inserted = e->textInserted();
    } else if (event->type() == QAccessible::TextUpdated) {
        // An update carries both the text that went and the text that came, so both lengths are
        // filled in.
        auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
        told.position = e->changePosition();
        removed = e->textRemoved();
        inserted = e->textInserted();
    }
    told.removed = removed.size();
    told.inserted = inserted.size();
    // Every string contains the empty string, so without the first check each event would count as
    // carrying text while nothing is being watched.
    told.carriesText = !g_watchedText.isEmpty() &&
                       (removed.contains(g_watchedText) || inserted.contains(g_watchedText));
    g_told.append(told);
}

// Turns the wheel over the middle of the widget. A delta of 120 is one notch; positive turns
// scroll towards the start of the text, negative ones towards the end. The event is handled before
// the function returns.
void wheel(QWidget *w, int delta) {
    const QPoint p = w->rect().center();
    QWheelEvent ev(p, w->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &ev);
}

// One row of keys_data.
struct KeysCase {
    // Positions count UTF-16 units. The anchor is the end of a selection that stays put and the
    // caret the end that moves; when both are equal nothing is selected. The rows name these
    // fields in declaration order, which designated initializers require, so reordering them means
    // reordering the rows.
    QString text{};
    int anchor = 0;
    int caret = 0;
    QStringList keys{};
    QString textAfter{};
    int anchorAfter = 0;
    int caretAfter = 0;
};

// The values have to be streamed in the order and with the types of the columns that keys_data()
// adds, since QTest matches them by place.
void addKeysRow(const char *name, const KeysCase &c) {
    QTest::newRow(name) << c.text << c.anchor << c.caret << c.keys << c.textAfter << c.anchorAfter
                        << c.caretAfter;
}
} // namespace

// Each test works on a new, shown and focused area of 40 columns and 10 rows, which init() makes
// and cleanup() deletes, so no text, selection or scroll position carries over. The tests act
// through events, shortcuts, menu actions or the area's own methods and then compare text,
// positions, visible range or a picture of the widget. Functions ending in _data supply the rows
// that the test of the same name fetches. The clipboard is the application's and does outlive a
// test, so a test that pastes fills it first.
class tst_ReceiveArea : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The size matters to the tests: many expected positions follow from 40 columns and 10 rows.
    void init() {
        m_area = new ReceiveArea;
        fit(*m_area, 40, 10);
        m_area->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_area));
        // Focus needs an active window, and activation comes from the window system with a delay,
        // hence the polling below. Key tests would otherwise depend on timing.
        m_area->activateWindow();
        m_area->setFocus();
        QTRY_VERIFY(m_area->hasFocus());
    }
    void cleanup() {
        // Takes the actions a test created as children of the area with it.
        delete m_area;
        m_area = nullptr;
    }

    void startsEmptyWithFixedFont() {
        QCOMPARE(m_area->text(), QString());
        const QFontMetricsF fm(m_area->font());
        // A narrow and a wide letter of equal width show that the font is monospaced, which the
        // cell arithmetic of the other tests builds on.
        QCOMPARE(fm.horizontalAdvance(u'i'), fm.horizontalAdvance(u'W'));
        QCOMPARE(fm.horizontalAdvance(u'0'), fm.horizontalAdvance(u'.'));
        // The size given by fit() in init() comes back as whole cells and lines.
        QCOMPARE(m_area->columns(), 40);
        QCOMPARE(m_area->visibleRows(), 10);
    }

    void typingInsertsAtCaret() {
        QTest::keyClicks(m_area, QStringLiteral("hello"));
        QCOMPARE(m_area->text(), QStringLiteral("hello"));
        QCOMPARE(m_area->cursorPosition(), 5);
        QTest::keyClick(m_area, Qt::Key_Left);
        QTest::keyClick(m_area, Qt::Key_Left);
        // Two steps left put the caret at 3, between the two l's, and the letters typed there
        // leave it at 5.
        QTest::keyClicks(m_area, QStringLiteral("XY"));
        QCOMPARE(m_area->text(), QStringLiteral("helXYlo"));
        // Backspace takes the Y before the caret, which moves to 4; Delete then takes the l behind
        // it and leaves the caret alone.
        QTest::keyClick(m_area, Qt::Key_Backspace);
        QCOMPARE(m_area->text(), QStringLiteral("helXlo"));
        QTest::keyClick(m_area, Qt::Key_Delete);
        QCOMPARE(m_area->text(), QStringLiteral("helXo"));
        // Return inserts a single LF, not CR LF, so the caret goes from 4 to 5.
        QTest::keyClick(m_area, Qt::Key_Return);
        QCOMPARE(m_area->text(), QStringLiteral("helX\no"));
        QCOMPARE(m_area->cursorPosition(), 5);
        typeText(m_area, QStringLiteral("中文"));
        QCOMPARE(m_area->text(), QStringLiteral("helX\n中文o"));
    }

    // Tab moves on to the next widget instead of entering a tab character. The test needs its own
    // window, since m_area has no neighbour to hand the focus to.
    void tabMovesFocus() {
        QWidget box;
        auto *layout = new QVBoxLayout(&box);
        auto *area = new ReceiveArea(&box);
        auto *next = new QLineEdit(&box);
        layout->addWidget(area);
        layout->addWidget(next);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.activateWindow();
        area->setFocus();
        QTRY_VERIFY(area->hasFocus());
        QTest::keyClick(area, Qt::Key_Tab);
        QTRY_VERIFY(next->hasFocus());
        // The key that moved the focus must not have left a tab in the text either.
        QCOMPARE(area->text(), QString());
    }

    // Each row sets a text and a selection, presses the keys in turn and names the text and
    // selection expected afterwards. All texts fit on the 40 by 10 screen without wrapping, so the
    // lines are those made by the line breaks in them.
    void keys_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<int>("anchorAfter");
        QTest::addColumn<int>("caretAfter");
        // Three code points but four UTF-16 units: a at 0, the emoji at 1 and 2, b at 3.
        const QString pair = QString::fromUcs4(U"a\U0001F600b", 3);
        addKeysRow("Shift+Left twice", {.text = u"abcdef"_s,
                                        .anchor = 6,
                                        .caret = 6,
                                        .keys = {u"Shift+Left"_s, u"Shift+Left"_s},
                                        .textAfter = u"abcdef"_s,
                                        .anchorAfter = 6,
                                        .caretAfter = 4});
        // "ab cd" and its LF take six units, so the second line starts at 6 and Home stops there,
        // not at the start of the text.
        addKeysRow("Shift+Home on second line", {.text = u"ab cd\nef gh"_s,
                                                 .anchor = 11,
                                                 .caret = 11,
                                                 .keys = {u"Shift+Home"_s},
                                                 .textAfter = u"ab cd\nef gh"_s,
                                                 .anchorAfter = 11,
                                                 .caretAfter = 6});
        // The end of a line is the position before its line break, here 5, and not 6, which is
        // already the start of the next line.
        addKeysRow("Shift+End from start", {.text = u"ab cd\nef"_s,
                                            .anchor = 0,
                                            .caret = 0,
                                            .keys = {u"Shift+End"_s},
                                            .textAfter = u"ab cd\nef"_s,
                                            .anchorAfter = 0,
                                            .caretAfter = 5});
        // Goes back to the start of the word: the c of "cd" is at 3.
        addKeysRow("Ctrl+Shift+Left", {.text = u"ab cd"_s,
                                       .anchor = 5,
                                       .caret = 5,
                                       .keys = {u"Ctrl+Shift+Left"_s},
                                       .textAfter = u"ab cd"_s,
                                       .anchorAfter = 5,
                                       .caretAfter = 3});
        // Goes to the start of the next word, so the blank at 2 is passed over as well.
        addKeysRow("Ctrl+Shift+Right", {.text = u"ab cd"_s,
                                        .anchor = 0,
                                        .caret = 0,
                                        .keys = {u"Ctrl+Shift+Right"_s},
                                        .textAfter = u"ab cd"_s,
                                        .anchorAfter = 0,
                                        .caretAfter = 3});
        // The anchor lands at the start and the caret at the end, wherever they were before.
        addKeysRow("Ctrl+A", {.text = u"x\ny"_s,
                              .anchor = 1,
                              .caret = 1,
                              .keys = {u"Ctrl+A"_s},
                              .textAfter = u"x\ny"_s,
                              .anchorAfter = 0,
                              .caretAfter = 3});
        addKeysRow("Ctrl+Shift+End", {.text = u"ab\ncd"_s,
                                      .anchor = 1,
                                      .caret = 1,
                                      .keys = {u"Ctrl+Shift+End"_s},
                                      .textAfter = u"ab\ncd"_s,
                                      .anchorAfter = 1,
                                      .caretAfter = 5});
        addKeysRow("Ctrl+Shift+Home", {.text = u"ab\ncd"_s,
                                       .anchor = 4,
                                       .caret = 4,
                                       .keys = {u"Ctrl+Shift+Home"_s},
                                       .textAfter = u"ab\ncd"_s,
                                       .anchorAfter = 4,
                                       .caretAfter = 0});
        // The caret is in column 1, the second line starts at 4, and so it lands on 5. The row
        // below goes the same way back.
        addKeysRow("Shift+Down", {.text = u"abc\ndef"_s,
                                  .anchor = 1,
                                  .caret = 1,
                                  .keys = {u"Shift+Down"_s},
                                  .textAfter = u"abc\ndef"_s,
                                  .anchorAfter = 1,
                                  .caretAfter = 5});
        addKeysRow("Shift+Up", {.text = u"abc\ndef"_s,
                                .anchor = 5,
                                .caret = 5,
                                .keys = {u"Shift+Up"_s},
                                .textAfter = u"abc\ndef"_s,
                                .anchorAfter = 5,
                                .caretAfter = 1});
        // The middle line has no column 3. The caret still ends at 10, which is column 3 of the
        // last line starting at 7: the wanted column is remembered, not the one the short line
        // allowed.
        addKeysRow("Down keeps the column past a short line", {.text = u"abcd\nx\nabcd"_s,
                                                               .anchor = 3,
                                                               .caret = 3,
                                                               .keys = {u"Down"_s, u"Down"_s},
                                                               .textAfter = u"abcd\nx\nabcd"_s,
                                                               .anchorAfter = 10,
                                                               .caretAfter = 10});
        // The caret goes to the front end of the selection, 2, and not one step left of where it
        // was, which would be 3.
        addKeysRow("Left collapses a selection", {.text = u"abcdef"_s,
                                                  .anchor = 2,
                                                  .caret = 4,
                                                  .keys = {u"Left"_s},
                                                  .textAfter = u"abcdef"_s,
                                                  .anchorAfter = 2,
                                                  .caretAfter = 2});
        // CR and LF count as one step, from 1 to 3; the caret must not come to rest at 2 between
        // them. The next row checks the way back.
        addKeysRow("Right over CR LF", {.text = u"a\r\nb"_s,
                                        .anchor = 1,
                                        .caret = 1,
                                        .keys = {u"Right"_s},
                                        .textAfter = u"a\r\nb"_s,
                                        .anchorAfter = 3,
                                        .caretAfter = 3});
        addKeysRow("Left over CR LF", {.text = u"a\r\nb"_s,
                                       .anchor = 3,
                                       .caret = 3,
                                       .keys = {u"Left"_s},
                                       .textAfter = u"a\r\nb"_s,
                                       .anchorAfter = 1,
                                       .caretAfter = 1});
        // The same holds for the two halves of the emoji: from 1 straight to 3.
        addKeysRow("Right over a surrogate pair", {.text = pair,
                                                   .anchor = 1,
                                                   .caret = 1,
                                                   .keys = {u"Right"_s},
                                                   .textAfter = pair,
                                                   .anchorAfter = 3,
                                                   .caretAfter = 3});
        // One key press removes both units, so neither a lone CR nor a lone LF stays behind.
        addKeysRow("Backspace takes CR LF whole", {.text = u"a\r\nb"_s,
                                                   .anchor = 3,
                                                   .caret = 3,
                                                   .keys = {u"Backspace"_s},
                                                   .textAfter = u"ab"_s,
                                                   .anchorAfter = 1,
                                                   .caretAfter = 1});
        // A half left over would be an invalid character, so both units have to go with one press.
        addKeysRow("Delete takes a surrogate pair whole", {.text = pair,
                                                           .anchor = 1,
                                                           .caret = 1,
                                                           .keys = {u"Del"_s},
                                                           .textAfter = u"ab"_s,
                                                           .anchorAfter = 1,
                                                           .caretAfter = 1});
        // The sequence names the key without Shift, so a small z arrives. It takes the place of
        // "bcd", and the caret stands behind it at 2.
        addKeysRow("typing replaces the selection", {.text = u"abcdef"_s,
                                                     .anchor = 1,
                                                     .caret = 4,
                                                     .keys = {u"Z"_s},
                                                     .textAfter = u"azef"_s,
                                                     .anchorAfter = 2,
                                                     .caretAfter = 2});
        // Removes back to the start of the word and keeps the blank before it.
        addKeysRow("Ctrl+Backspace", {.text = u"ab cd"_s,
                                      .anchor = 5,
                                      .caret = 5,
                                      .keys = {u"Ctrl+Backspace"_s},
                                      .textAfter = u"ab "_s,
                                      .anchorAfter = 3,
                                      .caretAfter = 3});
        // "bc" makes way for one LF, and the caret ends at 2, the start of the new line.
        addKeysRow("Enter replaces the selection", {.text = u"abcd"_s,
                                                    .anchor = 1,
                                                    .caret = 3,
                                                    .keys = {u"Return"_s},
                                                    .textAfter = u"a\nd"_s,
                                                    .anchorAfter = 2,
                                                    .caretAfter = 2});
    }

    void keys() {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(QStringList, keys);
        // The text has to be there before the selection, whose positions refer to it. A row with
        // equal anchor and caret just places the caret.
        m_area->setText(text);
        m_area->setSelection(anchor, caret);
        for (const QString &k : keys)
            QTest::keySequence(m_area, QKeySequence::fromString(k));
        // QTEST compares with the column named. The positions are cast because those columns are
        // int while the area counts wider.
        QTEST(m_area->text(), "textAfter");
        QTEST(int(m_area->anchorPosition()), "anchorAfter");
        QTEST(int(m_area->cursorPosition()), "caretAfter");
    }

    // One text goes through copy, cut and paste, so each step depends on the result of the one
    // before it.
    void copyCutPaste() {
        m_area->setText(u"alpha beta gamma"_s);
        m_area->setSelection(6, 10);
        QTest::keySequence(m_area, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"beta"_s);
        // The document end is 16; pasting the four letters of "beta" there moves the caret to 20.
        QTest::keySequence(m_area, QKeySequence::MoveToEndOfDocument);
        QTest::keySequence(m_area, QKeySequence::Paste);
        QCOMPARE(m_area->text(), u"alpha beta gammabeta"_s);
        QCOMPARE(m_area->cursorPosition(), 20);
        m_area->setSelection(0, 6);
        QTest::keySequence(m_area, QKeySequence::Cut);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"alpha "_s);
        QCOMPARE(m_area->text(), u"beta gammabeta"_s);
        // Selects " gamma" in "beta gammabeta", so the paste has to replace it with the "alpha "
        // cut before. The caret is then at 10, where the next paste goes.
        m_area->setSelection(4, 10);
        QTest::keySequence(m_area, QKeySequence::Paste);
        QCOMPARE(m_area->text(), u"betaalpha beta"_s);
        // CR LF from the clipboard goes in as it is and is not turned into a single LF.
        QGuiApplication::clipboard()->setText(u"x\r\ny"_s);
        QTest::keySequence(m_area, QKeySequence::Paste);
        QCOMPARE(m_area->text(), u"betaalpha x\r\nybeta"_s);
    }

    void contextMenu() {
        m_area->setText(u"one two"_s);
        // The test owns each menu it creates. A new one is made after each change, so that its
        // entries are checked against the state at that moment.
        std::unique_ptr<QMenu> empty(m_area->createStandardContextMenu());
        auto action = [](QMenu *m, const char *name) {
            // Entries are looked up by object name, which does not depend on the language of their
            // labels.
            return m->findChild<QAction *>(QString::fromLatin1(name));
        };
        // Nothing is selected yet, so there is nothing to cut, copy or delete, but there is text
        // to select.
        QVERIFY(!action(empty.get(), "edit-cut")->isEnabled());
        QVERIFY(!action(empty.get(), "edit-copy")->isEnabled());
        QVERIFY(!action(empty.get(), "edit-delete")->isEnabled());
        QVERIFY(action(empty.get(), "select-all")->isEnabled());
        action(empty.get(), "select-all")->trigger();
        QCOMPARE(m_area->selectedText(), u"one two"_s);

        m_area->setSelection(0, 3);
        std::unique_ptr<QMenu> menu(m_area->createStandardContextMenu());
        QVERIFY(action(menu.get(), "edit-cut")->isEnabled());
        action(menu.get(), "edit-copy")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"one"_s);
        // Deletes "one" without touching the clipboard, which still holds it from the copy above.
        // The caret is left at 0, and so the paste further down restores the original text.
        action(menu.get(), "edit-delete")->trigger();
        QCOMPARE(m_area->text(), u" two"_s);
        std::unique_ptr<QMenu> pasting(m_area->createStandardContextMenu());
        QVERIFY(action(pasting.get(), "edit-paste")->isEnabled());
        action(pasting.get(), "edit-paste")->trigger();
        QCOMPARE(m_area->text(), u"one two"_s);

        // A read-only area still lets its text be copied, but not cut or pasted over, even with a
        // selection.
        m_area->setReadOnly(true);
        m_area->setSelection(0, 3);
        std::unique_ptr<QMenu> readOnly(m_area->createStandardContextMenu());
        QVERIFY(!action(readOnly.get(), "edit-cut")->isEnabled());
        QVERIFY(!action(readOnly.get(), "edit-paste")->isEnabled());
        QVERIFY(action(readOnly.get(), "edit-copy")->isEnabled());
    }

    void mouseSelection() {
        // The first line has 11 characters and its LF at 11, so the second line starts at 12.
        m_area->setText(u"01 AB 0F 7E\nsecond line"_s);
        QTest::mouseClick(m_area, Qt::LeftButton, {}, cellPoint(*m_area, 3));
        QCOMPARE(m_area->cursorPosition(), 3);
        QVERIFY(!m_area->hasSelection());
        // Shift keeps the anchor at 3 from the click before and moves the caret to 8, which
        // selects positions 3 to 7.
        QTest::mouseClick(m_area, Qt::LeftButton, Qt::ShiftModifier, cellPoint(*m_area, 8));
        QCOMPARE(m_area->selectedText(), u"AB 0F"_s);

        // A press without Shift begins a new selection at 12; dragging to 18, the blank after the
        // word, selects exactly "second".
        QTest::mousePress(m_area, Qt::LeftButton, {}, cellPoint(*m_area, 12));
        QTest::mouseMove(m_area, cellPoint(*m_area, 18));
        QTest::mouseRelease(m_area, Qt::LeftButton, {}, cellPoint(*m_area, 18));
        QCOMPARE(m_area->selectedText(), u"second"_s);

        // Position 4 is the B; the double click selects the whole word around it, from 3 to 5.
        QTest::mouseDClick(m_area, Qt::LeftButton, {}, cellPoint(*m_area, 4));
        QCOMPARE(m_area->selectedText(), u"AB"_s);

        // Behind the end of a line: its end.
        const QRect first = m_area->characterRect(0);
        QTest::mouseClick(m_area, Qt::LeftButton, {},
                          QPoint(m_area->width() - 10, first.center().y()));
        QCOMPARE(m_area->cursorPosition(), 11);
        // Below the last line: the last line.
        QTest::mouseClick(m_area, Qt::LeftButton, {},
                          QPoint(first.left() + 1, m_area->height() - 6));
        // The x of the first column gives the start of the second line.
        QCOMPARE(m_area->cursorPosition(), 12);
    }

    // Received data is added at the end and trimmed at either end while the user reads or selects
    // elsewhere. Neither the caret, the selection nor the view may move because of it.
    void dataKeepsCaretSelectionAndView() {
        m_area->setText(numberedLines(100));
        m_area->scrollLines(20);
        const qsizetype top = m_area->firstVisiblePosition();
        QCOMPARE(top, lineStart(*m_area, 20));
        m_area->setSelection(lineStart(*m_area, 22), lineStart(*m_area, 23) + 2);
        const qsizetype anchor = m_area->anchorPosition();
        const qsizetype caret = m_area->cursorPosition();
        QCOMPARE(m_area->firstVisiblePosition(), top);

        m_area->append(u"more\r\nand more"_s);
        // Leaves three trailing blanks, which the next call takes off again. The shortening
        // happens behind the caret and so must not disturb it.
        m_area->appendLatin1("01 02 03   ");
        m_area->removeBack(m_area->trailingSpaces());
        QCOMPARE(m_area->anchorPosition(), anchor);
        QCOMPARE(m_area->cursorPosition(), caret);
        QCOMPARE(m_area->firstVisiblePosition(), top);

        // Spaces trimmed at the front: every position moves, but the caret,
        // the selection and the view stay on the same characters.
        m_area->setText(u"   "_s + numberedLines(100));
        m_area->scrollLines(20);
        m_area->setSelection(lineStart(*m_area, 22), lineStart(*m_area, 23));
        // Positions shift by three with the blanks removed, so the characters themselves are noted
        // here and compared afterwards.
        const QString shownBefore = m_area->text(m_area->firstVisiblePosition(), 10);
        const QString selectedBefore = m_area->selectedText();
        m_area->removeFront(3);
        QCOMPARE(m_area->text(m_area->firstVisiblePosition(), 10), shownBefore);
        QCOMPARE(m_area->selectedText(), selectedBefore);
        QCOMPARE(m_area->text(m_area->cursorPosition(), 7), u"line 23"_s);
    }

    void caretAtEndStaysWhileDataArrives() {
        m_area->setText(u"abc"_s);
        QTest::keySequence(m_area, QKeySequence::MoveToEndOfDocument);
        // The caret at the end does not travel with arriving text: it stays at 3, in front of
        // "def".
        m_area->append(u"def"_s);
        QCOMPARE(m_area->cursorPosition(), 3);
        // A lone CR then its LF: the caret behind the CR ends up behind the pair,
        // the same spot on screen, not between the two.
        m_area->setText(u"ab\r"_s);
        m_area->setCursorPosition(3);
        m_area->append(u"\ncd"_s);
        QCOMPARE(m_area->cursorPosition(), 4);
    }

    void viewShowsArrivalsOnlyWhereVisible() {
        // Without focus, a blinking caret cannot make two pictures of the same text differ.
        m_area->clearFocus();
        m_area->setText(u"first"_s);
        const QImage before = m_area->grab().toImage();
        m_area->append(u" second"_s);
        // Polled, because the area may take a moment to show what was appended.
        QTRY_VERIFY(m_area->grab().toImage() != before);

        // With the view full and the data landing below it, nothing on screen changes.
        m_area->setText(numberedLines(50));
        m_area->clearFocus();
        const QImage full = m_area->grab().toImage();
        m_area->append(numberedLines(50));
        QCOMPARE(m_area->firstVisiblePosition(), 0);
        // Compares whole pictures, so anything repainted differently inside the widget would show.
        QCOMPARE(m_area->grab().toImage(), full);
    }

    // What the user did before a flood arrives, and whether the flood's last
    // line is in view after it.
    void followingNewData_data() {
        QTest::addColumn<bool>("follow");
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("endInView");
        QTest::newRow("off") << false << QStringList() << false << false;
        QTest::newRow("off, hex") << false << QStringList() << true << false;
        // Going to the end while the action is off does not make the view follow.
        QTest::newRow("off, Ctrl+End") << false << QStringList{u"Ctrl+End"_s} << false << false;
        QTest::newRow("on") << true << QStringList() << false << true;
        QTest::newRow("on, hex") << true << QStringList() << true << true;
        // Scrolling away from the end pauses following although the action stays checked; the rows
        // with a way back to the end show that it resumes there.
        QTest::newRow("on, wheel up") << true << QStringList{u"wheel up"_s} << false << false;
        QTest::newRow("on, wheel up, hex") << true << QStringList{u"wheel up"_s} << true << false;
        QTest::newRow("on, wheel up, wheel back to the end")
            << true << QStringList{u"wheel up"_s, u"wheel to the end"_s} << false << true;
        QTest::newRow("on, Ctrl+Up") << true << QStringList{u"Ctrl+Up"_s} << false << false;
        // A click also pauses following, even though it does not scroll.
        QTest::newRow("on, click in the view") << true << QStringList{u"click"_s} << false << false;
        QTest::newRow("on, click, Ctrl+End")
            << true << QStringList{u"click"_s, u"Ctrl+End"_s} << false << true;
        QTest::newRow("on, Ctrl+Home") << true << QStringList{u"Ctrl+Home"_s} << false << false;
        QTest::newRow("on, Ctrl+Home, Ctrl+End")
            << true << QStringList{u"Ctrl+Home"_s, u"Ctrl+End"_s} << false << true;
        // Unchecking leaves the view where it is, so the data runs out of sight below it.
        QTest::newRow("on, then off") << true << QStringList{u"off"_s} << false << false;
    }

    // Sets up a long text, carries out the row's moves, then appends far more than a screen holds.
    // The view must then either show the new end or still stand exactly where the moves left it.
    void followingNewData() {
        QFETCH(bool, follow);
        QFETCH(QStringList, moves);
        QFETCH(bool, hex);
        QFETCH(bool, endInView);
        QAction *action = m_area->followAction();
        QVERIFY(action->isCheckable());
        QVERIFY(!action->isChecked());
        m_area->setText(numberedLines(100));
        action->setChecked(follow);
        // Checking the action jumps to the end at once, before any data comes. Left unchecked, the
        // view stays on the first ten of 101 lines, so the end is not in sight.
        QCOMPARE(m_area->lastVisiblePosition() == m_area->size(), follow);
        for (const QString &move : moves) {
            if (move == u"wheel up"_s) {
                wheel(m_area, 120);
            } else if (move == u"wheel to the end"_s) {
                // More notches than needed to undo the single one up; the view stops at the end.
                for (int i = 0; i < 50; ++i)
                    wheel(m_area, -120);
            } else if (move == u"click"_s) {
                QTest::mouseClick(m_area, Qt::LeftButton, {}, m_area->rect().center());
            } else if (move == u"off"_s) {
                action->setChecked(false);
            } else {
                QTest::keySequence(m_area, QKeySequence::fromString(move));
            }
        }
        // Taken after the moves, so that it is their result, and not the initial view, that has to
        // be kept.
        const qsizetype top = m_area->firstVisiblePosition();
        const QString shown = m_area->text(top, 20);
        // Forty bursts of seven lines make 280 lines. In hex, each burst has 48 characters, so
        // 1920 in all, which fill at least 48 lines of 40 columns. Both are far beyond the ten
        // rows in view.
        for (int burst = 0; burst < 40; ++burst) {
            if (hex)
                m_area->appendLatin1(" 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10");
            else
                m_area->append(numberedLines(7));
        }
        if (endInView) {
            QCOMPARE(m_area->lastVisiblePosition(), m_area->size());
            // The line the text ends on, shown whole.
            const QRect end = m_area->characterRect(m_area->size());
            QVERIFY(!end.isNull());
            // The last line must not be cut off at the lower edge.
            QVERIFY(end.bottom() <= m_area->contentsRect().bottom());
            // Rules out a view that never moved.
            QVERIFY(m_area->firstVisiblePosition() > top);
        } else {
            QCOMPARE(m_area->firstVisiblePosition(), top);
            // The same position could hold other characters, so the text at the top is compared as
            // well.
            QCOMPARE(m_area->text(top, 20), shown);
            QVERIFY(m_area->lastVisiblePosition() < m_area->size());
        }
    }

    void contextMenuShowsAddedEntriesAfterASeparator() {
        auto *save = new QAction(u"保存接收区(&V)…"_s, m_area);
        save->setObjectName(u"save"_s);
        save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        auto *record = new QAction(u"记录到文件(&G)…"_s, m_area);
        record->setObjectName(u"record"_s);
        // The entries appear in the order given here, behind the area's own follow entry.
        m_area->addContextActions({save, record});
        // Unlike createStandardContextMenu(), which the tests above use for the editing entries,
        // this menu is expected to hold the follow entry and the added ones too.
        std::unique_ptr<QMenu> menu(m_area->createContextMenu());
        QStringList entries;
        for (const QAction *a : menu->actions())
            entries.append(a->isSeparator() ? u"|"_s : a->objectName());
        QCOMPARE(entries, (QStringList{u"edit-cut"_s, u"edit-copy"_s, u"edit-paste"_s,
                                       u"edit-delete"_s, u"|"_s, u"select-all"_s, u"|"_s,
                                       u"follow-new-data"_s, u"save"_s, u"record"_s}));
        QCOMPARE(m_area->followAction()->text(), u"跟随新数据(&N)"_s);

        // The shortcut works while the area has focus, and only then.
        QSignalSpy saved(save, &QAction::triggered);
        // The key has to trigger the action once and must not type anything into the area.
        QTest::keyClick(m_area, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(m_area->text(), QString());
        QWidget other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        // The same key in another active window leaves the count at 1.
        QTest::keyClick(&other, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saved.size(), 1);

        // A deleted entry leaves the menu.
        delete record;
        std::unique_ptr<QMenu> after(m_area->createContextMenu());
        QCOMPARE(after->actions().last()->objectName(), u"save"_s);
    }

    // Each row gives a text, a width in cells and the screen lines expected from it. The lines
    // keep their blanks and line break characters, so joined together they give the text again.
    void breaks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("lines");
        // Three pairs with their blanks fill the nine cells exactly. The break comes after a
        // blank, so no pair is split.
        QTest::newRow("01 02 03 04 05 in 9 columns")
            << u"01 02 03 04 05"_s << 9 << QStringList{u"01 02 03 "_s, u"04 05"_s};
        // With no blank to break at, the line is cut where the cells run out.
        QTest::newRow("abcdefghij in 4 columns")
            << u"abcdefghij"_s << 4 << QStringList{u"abcd"_s, u"efgh"_s, u"ij"_s};
        QTest::newRow("ab LF cd") << u"ab\ncd"_s << 20 << QStringList{u"ab\n"_s, u"cd"_s};
        QTest::newRow("ab CR LF cd") << u"ab\r\ncd"_s << 20 << QStringList{u"ab\r\n"_s, u"cd"_s};
        QTest::newRow("ab CR cd") << u"ab\rcd"_s << 20 << QStringList{u"ab\r"_s, u"cd"_s};
        // CR LF is one break, and the LF after it makes an empty line of its own.
        QTest::newRow("a CR LF LF b")
            << u"a\r\n\nb"_s << 20 << QStringList{u"a\r\n"_s, u"\n"_s, u"b"_s};
        // In this order the two characters do not form a pair, so they are two breaks.
        QTest::newRow("LF CR") << u"a\n\rb"_s << 20 << QStringList{u"a\n"_s, u"\r"_s, u"b"_s};
        // The tab reaches cell 8 and the seven letters would need cells up to 15, so they move to
        // the next line together.
        QTest::newRow("a TAB bcdefgh in 10 columns")
            << u"a\tbcdefgh"_s << 10 << QStringList{u"a\t"_s, u"bcdefgh"_s};
        // Each of these characters takes two cells, so two of them fill a line.
        QTest::newRow("wide chars in 4 columns")
            << u"中文中文中"_s << 4 << QStringList{u"中文"_s, u"中文"_s, u"中"_s};
        // One cell is left after the a, which is too narrow for the wide character. That one fills
        // the next line alone, and b goes to a third.
        QTest::newRow("wide char at the edge")
            << u"a中b"_s << 2 << QStringList{u"a"_s, u"中"_s, u"b"_s};
    }

    void breaks() {
        QFETCH(QString, text);
        QFETCH(int, columns);
        fit(*m_area, columns, 10);
        // Makes sure the row is tested at its own width; otherwise the lines below would be
        // compared for another one.
        QCOMPARE(m_area->columns(), columns);
        m_area->setText(text);
        QTEST(screenLines(*m_area), "lines");
    }

    void tabsAndWideCharactersTakeTheirCells() {
        const double cw = cellWidth(*m_area);
        // In cells: a at 0, the tab from 1 to 7, b at 8, the wide character at 9 and 10, c at 11.
        // The rectangles are in whole pixels and a cell may not be, hence the tolerance of a pixel
        // or two.
        m_area->setText(u"a\tb中c"_s);
        const int x0 = m_area->characterRect(0).left();
        QVERIFY(std::abs(m_area->characterRect(2).left() - (x0 + 8 * cw)) <= 1);
        QVERIFY(std::abs(m_area->characterRect(1).width() - 7 * cw) <= 2);
        QVERIFY2(std::abs(m_area->characterRect(3).width() - 2 * cw) <= 2,
                 qPrintable(
                     QStringLiteral("%1 vs %2").arg(m_area->characterRect(3).width()).arg(2 * cw)));
        QVERIFY(std::abs(m_area->characterRect(4).left() - (x0 + 11 * cw)) <= 1);

        // A tab paints exactly as the blanks up to its stop.
        m_area->clearFocus();
        m_area->setText(u"x\tb"_s);
        const QImage tab = m_area->grab().toImage();
        // The x takes cell 0 and the tab runs up to cell 8, so seven blanks stand in for it.
        m_area->setText(u"x       b"_s);
        QCOMPARE(m_area->grab().toImage(), tab);
    }

    void scrollingByKeysAndWheel() {
        m_area->setText(numberedLines(100));
        const int rows = m_area->visibleRows();
        QTest::keyClick(m_area, Qt::Key_PageDown);
        QCOMPARE(m_area->firstVisiblePosition(), lineStart(*m_area, rows));
        QCOMPARE(m_area->cursorPosition(), lineStart(*m_area, rows));
        QTest::keyClick(m_area, Qt::Key_PageUp);
        QCOMPARE(m_area->firstVisiblePosition(), 0);
        QCOMPARE(m_area->cursorPosition(), 0);

        // Ctrl with an arrow scrolls by one line and leaves the caret where it is.
        QTest::keyClick(m_area, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(m_area->firstVisiblePosition(), lineStart(*m_area, 1));
        QCOMPARE(m_area->cursorPosition(), 0);
        QTest::keyClick(m_area, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(m_area->firstVisiblePosition(), 0);

        QTest::keyClick(m_area, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(m_area->cursorPosition(), m_area->size());
        QCOMPARE(m_area->lastVisiblePosition(), m_area->size());
        QTest::keyClick(m_area, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(m_area->firstVisiblePosition(), 0);

        // Lines per notch are a setting of the desktop, so the expected line is taken from it.
        const int step = QApplication::wheelScrollLines();
        wheel(m_area, -120);
        QCOMPARE(m_area->firstVisiblePosition(), lineStart(*m_area, step));
        wheel(m_area, 120);
        QCOMPARE(m_area->firstVisiblePosition(), 0);
        // A further notch at the top has no effect.
        wheel(m_area, 120);
        QCOMPARE(m_area->firstVisiblePosition(), 0);
        for (int i = 0; i < 100; ++i)
            wheel(m_area, -120);
        // It stops with the last line on the bottom row: 100 lines and the empty one after.
        QCOMPARE(m_area->lastVisiblePosition(), m_area->size());
        QCOMPARE(m_area->firstVisiblePosition(), lineStart(*m_area, 101 - rows));
        QCOMPARE(m_area->cursorPosition(), 0);
    }

    // The text holds no line break, so its screen lines come from wrapping alone. Typing and
    // moving at both ends have to give exact results on about thirty million characters.
    void longHexLineStaysWorkable() {
        // Ten megabytes of pairs on one line.
        QByteArray hex;
        // Three characters for each of the ten million pairs.
        hex.reserve(30 * 1000 * 1000);
        for (int i = 0; i < 10 * 1000 * 1000; ++i) {
            static const char digits[] = "0123456789ABCDEF";
            hex += ' ';
            // The high four bits, then the low four; the values run from 00 to FF and start over.
            hex += digits[(i >> 4) & 15];
            hex += digits[i & 15];
        }
        // Leaves out the first blank, so the text begins with "00" and is one character shorter
        // than the buffer.
        m_area->appendLatin1(QByteArrayView(hex).sliced(1));
        QCOMPARE(m_area->size(), hex.size() - 1);
        QTest::keyClick(m_area, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(m_area->lastVisiblePosition(), m_area->size());
        QTest::keyClicks(m_area, u"zz"_s);
        // The last value is 9,999,999, which is 127 modulo 256, so the text ended in 7F before the
        // two letters were typed.
        QCOMPARE(m_area->text(m_area->size() - 4, 4), u"7Fzz"_s);
        QTest::keyClick(m_area, Qt::Key_PageUp);
        QTest::keyClick(m_area, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(m_area, u"a"_s);
        QCOMPARE(m_area->text(0, 4), u"a00 "_s);
        const auto [start, end] = m_area->lineBounds(0);
        // The letter in front makes the first word four cells with its blank; twelve more pairs of
        // three cells fill the 40 columns exactly, so the line ends after 0C.
        QCOMPARE(m_area->text(start, end - start), u"a00 01 02 03 04 05 06 07 08 09 0A 0B 0C "_s);
    }

    // Reads and edits through the interfaces assistive technology uses and checks the result on
    // the area, and the other way round. The text is short, so offsets and positions are the same
    // here.
    void accessibleReadsAndEdits() {
        m_area->setText(u"one two\nthree"_s);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_area);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QVERIFY(iface->state().multiLine);
        QVERIFY(iface->state().editable);
        QCOMPARE(iface->text(QAccessible::Value), u"one two\nthree"_s);
        QAccessibleTextInterface *text = iface->textInterface();
        QVERIFY(text);
        // Seven characters, the LF and five more; the line break counts as a character.
        QCOMPARE(text->characterCount(), 13);
        QCOMPARE(text->text(4, 7), u"two"_s);
        text->setCursorPosition(5);
        QCOMPARE(m_area->cursorPosition(), 5);
        QCOMPARE(text->cursorPosition(), 5);
        // The first argument is the index of the selection; there is just this one.
        text->setSelection(0, 8, 13);
        QCOMPARE(m_area->selectedText(), u"three"_s);
        QCOMPARE(text->selectionCount(), 1);
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(start, 8);
        QCOMPARE(end, 13);
        // Offset 5 lies in the first line, whose text includes its LF.
        QCOMPARE(text->textAtOffset(5, QAccessible::LineBoundary, &start, &end), u"one two\n"_s);
        QCOMPARE(text->textAtOffset(5, QAccessible::WordBoundary, &start, &end), u"two"_s);
        QCOMPARE(start, 4);
        QCOMPARE(text->textAfterOffset(5, QAccessible::LineBoundary, &start, &end), u"three"_s);
        // Offset 9 is inside "three", which starts at 8, so the line before it is the first one.
        QCOMPARE(text->textBeforeOffset(9, QAccessible::LineBoundary, &start, &end),
                 u"one two\n"_s);
        const QRect r = text->characterRect(4);
        QVERIFY(!r.isEmpty());
        // The rectangle and the point have to use the same coordinates, or the middle of a
        // character would not lead back to its offset.
        QCOMPARE(text->offsetAtPoint(r.center()), 4);

        QAccessibleEditableTextInterface *edit = iface->editableTextInterface();
        QVERIFY(edit);
        edit->insertText(0, u">> "_s);
        QCOMPARE(m_area->text(), u">> one two\nthree"_s);
        // Takes out "one ", positions 3 to 7, after the three characters inserted in front. That
        // leaves "two" at 3 to 6 for the replacement below.
        edit->deleteText(3, 7);
        QCOMPARE(m_area->text(), u">> two\nthree"_s);
        edit->replaceText(3, 6, u"2"_s);
        QCOMPARE(m_area->text(), u">> 2\nthree"_s);
        iface->setText(QAccessible::Value, u"all new"_s);
        QCOMPARE(m_area->text(), u"all new"_s);

        m_area->setReadOnly(true);
        // The state is asked for again on the interface obtained before the change.
        QVERIFY(iface->state().readOnly);
        // The refusal has to hold for this way in too, not just for keys.
        edit->insertText(0, u"x"_s);
        QCOMPARE(m_area->text(), u"all new"_s);
    }

    // Past what an int counts, assistive technology reads a window of the
    // text around the caret.
    void accessibleWindowFollowsTheCaret_data() {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qsizetype>("caret");
        QTest::addColumn<qsizetype>("start");
        QTest::newRow("text within the bound: all of it")
            << qsizetype(100) << qsizetype(90) << qsizetype(0);
        // The window is 100 long and cannot reach past the text, so it starts at 900.
        QTest::newRow("caret at the end") << qsizetype(1000) << qsizetype(1000) << qsizetype(900);
        // Half the window lies before the caret: 500 less 50.
        QTest::newRow("caret in the middle") << qsizetype(1000) << qsizetype(500) << qsizetype(450);
        QTest::newRow("caret at the start") << qsizetype(1000) << qsizetype(0) << qsizetype(0);
    }
    void accessibleWindowFollowsTheCaret() {
        QFETCH(qsizetype, size);
        QFETCH(qsizetype, caret);
        QFETCH(qsizetype, start);
        // A bound of 100 in place of kMaxLength lets small numbers show the arithmetic.
        AccessibleTextWindow window(100);
        window.follow(caret, size);
        QCOMPARE(window.start(), start);
        QCOMPARE(window.length(size), std::min<qsizetype>(size, 100));
        // Turning the caret into an offset and back must give the same position, whichever part of
        // the text the window covers.
        QCOMPARE(window.positionOf(window.offsetOf(caret, size), size), caret);
        // Moves within it leave it where it is.
        QVERIFY(!window.follow(std::min(size, start + 10), size));
        // The text shrinks under it.
        window.follow(0, 50);
        QCOMPARE(window.start(), 0);
        QCOMPARE(window.length(50), 50);
    }

    void accessibleOffsetsPastTwoGiCharacters() {
        // 730 MiB shown as hex: more characters than an int counts.
        const QByteArray block(1 << 20, char(0x5A));
        for (int i = 0; i < 730; ++i)
            m_area->appendHex(block);
        QVERIFY(m_area->size() > std::numeric_limits<int>::max());
        QAccessibleTextInterface *text =
            QAccessible::queryAccessibleInterface(m_area)->textInterface();
        // The interface counts in int, so it reports the length of the window and not that of the
        // text.
        QCOMPARE(qsizetype(text->characterCount()), AccessibleTextWindow::kMaxLength);
        QCOMPARE(text->cursorPosition(), 0);
        int start = -1;
        int end = -1;
        // With the caret at 0 the window starts at 0 as well, so offset 1 is position 1.
        QCOMPARE(text->textAtOffset(1, QAccessible::CharBoundary, &start, &end),
                 m_area->text(1, 1));
        // The tail reads once the caret is there.
        QTest::keyClick(m_area, Qt::Key_End, Qt::ControlModifier);
        // The caret at the end of the text is also at the end of the window, which must have moved
        // along.
        QCOMPARE(text->cursorPosition(), text->characterCount());
        QCOMPARE(
            text->textBeforeOffset(text->cursorPosition(), QAccessible::CharBoundary, &start, &end),
            u"A"_s);
        QCOMPARE(end, text->characterCount());
        // Offsets near the window's end have to lead to the last two pairs of the real text.
        QCOMPARE(text->text(end - 6, end), u" 5A 5A"_s);
        m_area->clear();
        // Clearing must bring the window down to nothing along with the text.
        QCOMPARE(text->characterCount(), 0);
    }

    // A removal is told with its text as Qt's text boxes tell it, unless it is
    // too long to copy cheaply: then it is told as a replacement.
    void removalsToldToAssistiveTechnology_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("withText");
        // The two sizes lie on either side of the length up to which the removed text is passed
        // on.
        QTest::newRow("clear of 100 characters") << 100 << true;
        QTest::newRow("clear of 3 MB") << 3 * 1000 * 1000 << false;
    }

    void removalsToldToAssistiveTechnology() {
        QFETCH(int, size);
        QFETCH(bool, withText);
        QByteArray hex(size, 'A');
        for (int i = 0; i < size; i += 7)
            hex[i] = ' ';
        m_area->appendLatin1(hex);
        // The beginning of the text is enough to recognise it in an event without keeping another
        // copy of three million characters.
        g_watchedText = QString::fromLatin1(hex.first(std::min(size, 64)));
        // Emptied after the text was appended, so that what is counted comes from the clear.
        g_told.clear();
        const auto previous = QAccessible::installUpdateHandler(recordTold);
        // As a screen reader on the accessibility bus turns it on.
        QPlatformAccessibility *platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
        QVERIFY(QAccessible::isActive());
        m_area->clear();
        // Switched off and put back before the checks, because a failing QCOMPARE leaves the
        // function at once and the handler would stay installed for later tests.
        platform->setActive(false);
        QAccessible::installUpdateHandler(previous);

        QCOMPARE(m_area->size(), 0);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_area);
        QCOMPARE(iface->textInterface()->characterCount(), 0);
        QList<ToldEvent> textEvents;
        for (const ToldEvent &e : std::as_const(g_told)) {
            // Caret and selection events may come as well; the test is about text changes.
            if (e.type == QAccessible::TextRemoved || e.type == QAccessible::TextInserted ||
                e.type == QAccessible::TextUpdated)
                textEvents.append(e);
        }
        // One clear has to be told once, and not as several pieces.
        QCOMPARE(textEvents.size(), 1);
        const ToldEvent &told = textEvents.first();
        QCOMPARE(told.position, 0);
        QCOMPARE(told.inserted, 0);
        if (withText) {
            QCOMPARE(told.type, QAccessible::TextRemoved);
            QCOMPARE(told.removed, size);
            QVERIFY(told.carriesText);
        } else {
            QCOMPARE(told.type, QAccessible::TextUpdated);
            // An update with no removed text, at position 0: the change is announced, but the long
            // text is not copied into the event.
            QCOMPARE(told.removed, 0);
            QVERIFY(!told.carriesText);
        }
    }

    void inputMethodCommitsAndComposes() {
        m_area->setText(u"ab"_s);
        m_area->setCursorPosition(1);
        {
            // Text still being composed is shown by the input method's rules but is not yet part
            // of the area's text.
            QInputMethodEvent compose(u"zhong"_s, {});
            QApplication::sendEvent(m_area, &compose);
        }
        QCOMPARE(m_area->text(), u"ab"_s);
        {
            // The commit goes in at the caret, which was set to 1 and ends behind the new
            // character at 2.
            QInputMethodEvent commit;
            commit.setCommitString(u"中"_s);
            QApplication::sendEvent(m_area, &commit);
        }
        QCOMPARE(m_area->text(), u"a中b"_s);
        QCOMPARE(m_area->cursorPosition(), 2);
        {
            // Replaces the character before the caret.
            QInputMethodEvent commit;
            // The start is relative to the caret at 2, so -1 with a length of 1 covers position 1.
            // One character replaces one, and the caret is back at 2.
            commit.setCommitString(u"文"_s, -1, 1);
            QApplication::sendEvent(m_area, &commit);
        }
        QCOMPARE(m_area->text(), u"a文b"_s);
        QVERIFY(m_area->inputMethodQuery(Qt::ImEnabled).toBool());
        QCOMPARE(m_area->inputMethodQuery(Qt::ImSurroundingText).toString(), u"a文b"_s);
        QCOMPARE(m_area->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
        QVERIFY(m_area->inputMethodQuery(Qt::ImCursorRectangle).toRect().isValid());
        // The LF is at 3 and "next" starts at 4. The input method is given just the line with the
        // caret, so the caret at 6 is reported as 2 within it.
        m_area->append(u"\nnext"_s);
        m_area->setCursorPosition(6);
        QCOMPARE(m_area->inputMethodQuery(Qt::ImSurroundingText).toString(), u"next"_s);
        QCOMPARE(m_area->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
    }

    // Typing and Backspace leave the text alone, while selecting and copying still work.
    void readOnlyRefusesEdits() {
        m_area->setText(u"keep"_s);
        m_area->setReadOnly(true);
        QTest::keyClicks(m_area, u"xx"_s);
        QTest::keyClick(m_area, Qt::Key_Backspace);
        QCOMPARE(m_area->text(), u"keep"_s);
        m_area->selectAll();
        QTest::keySequence(m_area, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"keep"_s);
    }

private:
    // Has no parent, so cleanup() is what deletes it.
    ReceiveArea *m_area = nullptr;
};

// Widgets, focus and the clipboard need a full QApplication, which this main creates.
QTEST_MAIN(tst_ReceiveArea)
#include "tst_receivearea.moc"
