// "Kelvora 选项" on the real window and the real serial control over ptys:
// the entry in the three menus, Cancel, and each option on: a window that
// grows, the receive area's scroll bar, the lists applied by the open
// button, the last port and settings restored at start-up, Enter that sends.
// With the options off the window is what the other window tests check.

#include "MessageBoxCatcher.h"
#include "PtyLineSpeed.h"
#include "PtyPair.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "comm/ConfigFile.h"
#include "comm/ConfigKeys.h"
#include "comm/MSComm.h"
#include "port/PortReconnect.h"
#include "receive/ReceiveArea.h"
#include "transmit/SendHistory.h"
#include "window/CommFailureText.h"
#include "window/OptionsDialog.h"
#include "window/PortMenu.h"
#include "window/SendActions.h"
#include "window/WindowOptions.h"
#include "window/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The captions in the order of the dialog. Entry i here belongs to object name i in kEntryNames,
// so the two lists must be kept in step.
const QStringList kEntries{u"窗口可以缩放"_s, u"显示滚动条"_s, u"打开端口时使用列表中的设置"_s,
                           u"启动时恢复上次的端口和设置"_s, u"回车发送"_s};
const QStringList kEntryNames{u"resizable"_s, u"scrollBar"_s, u"applyListsOnOpen"_s,
                              u"restoreLast"_s, u"enterSends"_s};

// Runs answer on the options dialog once it is up, inside its own loop, as a
// user would; *seen tells whether it came.
void whenDialogOpens(const std::function<void(OptionsDialog *)> &answer, bool *seen) {
    *seen = false;
    // On the heap, because it has to go on after this function returns. Call this before the
    // dialog is opened: opening it does not return until it is closed, and only the timer can
    // answer it in between.
    auto *poll = new QTimer;
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, seen, since] {
        // Another modal window, such as a message box, does not match, and the polling goes on.
        if (auto *dialog = qobject_cast<OptionsDialog *>(QApplication::activeModalWidget())) {
            *seen = true;
            // deleteLater and not delete, since this runs inside the timer's own signal.
            poll->deleteLater();
            answer(dialog);
        } else if (since->elapsed() > 10'000) {
            // Gives up after ten seconds, with *seen still false.
            poll->deleteLater();
        }
    });
    poll->start(5);
}

void press(OptionsDialog *dialog, QDialogButtonBox::StandardButton which) {
    // Found by its role and not by its caption, so the language of the button does not matter.
    dialog->findChild<QDialogButtonBox *>()->button(which)->click();
}

// Turns the named entries on or off (the others as they were) and confirms.
bool chooseOptions(frmmain &w, const QStringList &names, bool on = true) {
    bool seen = false;
    whenDialogOpens(
        [names, on](OptionsDialog *dialog) {
            for (const QString &name : names)
                dialog->findChild<QCheckBox *>(name)->setChecked(on);
            press(dialog, QDialogButtonBox::Ok);
        },
        &seen);
    // Returns when the dialog has been closed, so the answer has been given and seen is settled by
    // the next line.
    w.options().optionsAction()->trigger();
    return seen;
}

QString fileText(const QString &path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing file before and after counts as
    // unchanged.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Where every control of the form is, but those that grow or move (the
// controls inside Frame3 are counted from its corner, so they stay put).
QMap<QString, QRect> placesOfTheRest(frmmain &w) {
    // The name pattern picks the form's own controls, such as Combo2 or Label5, and leaves out the
    // widgets Qt makes inside them.
    static const QRegularExpression control(
        u"^(Frame|Label|Combo|Command|Option|Check|Text|Shape)\\d+$"_s);
    QMap<QString, QRect> places;
    const QList<QWidget *> widgets = w.findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        const QString name = widget->objectName();
        if (control.match(name).hasMatch() && name != u"Text1"_s && name != u"Text2"_s &&
            name != u"Label10"_s && name != u"Frame3"_s)
            places.insert(name, widget->geometry());
    }
    return places;
}

// QScrollBar does not give out the place of its handle. The style works it out from the range, the
// page and the position, so these are copied into an option by hand, as the bar does for its own
// painting.
QRect handleOf(QScrollBar *bar) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    // The option starts out horizontal; without this the style would lay the handle out along the
    // wrong axis.
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        bar);
}

// A drag of the handle by the mouse, from its middle to `to`.
void dragHandle(QScrollBar *bar, QPoint to) {
    // Taken from where the handle is now, so the function can be called again after the view has
    // moved.
    const QPoint from = handleOf(bar).center();
    const auto send = [bar](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, bar->mapToGlobal(at), Qt::LeftButton, buttons, {});
        // Delivered at once and not queued: when dragHandle returns, the bar has handled the whole
        // drag.
        QCoreApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    // The buttons are those still down after the event, so none at the release.
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Stands in for the desktop: records the addresses it is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // Has to be invokable: QDesktopServices is given the method's name as a string and finds it
    // through the meta-object.
    Q_INVOKABLE void open(const QUrl &url) { opened.append(url); }
};

QByteArray numberedLines(int from, int count) {
    QByteArray lines;
    for (int i = from; i < from + count; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    return lines;
}
} // namespace

class tst_Options : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void entryInEachMenu_data();
    void entryInEachMenu();
    void cancelChangesNothing();
    void buttonOpensTheConfigFolder();
    void windowThatGrows();
    void sizeAndPlaceRemembered();
    void scrollBarMovesTheViewAndStopsFollowing();
    void openButtonAppliesTheLists_data();
    void openButtonAppliesTheLists();
    void refusedListsOnOpen();
    void reconnectAppliesTheLists();
    void restartRestoresPortAndSettings();
    void restoredPortMissing();
    void enterSends();

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PtyPair> m_pty;
};

// The port is pointed at the pseudo-terminal before any window is made, as Form_Load opens COM1.
// Each test, and each row of one, gets a new environment and so starts without stored options.
void tst_Options::init() {
    m_env = std::make_unique<TestEnvironment>();
    m_pty = std::make_unique<PtyPair>();
    m_env->pointCom(1, m_pty->slavePath());
}

void tst_Options::cleanup() {
    m_pty.reset();
    m_env.reset();
}

// Text1 and Text2 are object names; "port group" is just the word that takes the last branch in
// the test.
void tst_Options::entryInEachMenu_data() {
    QTest::addColumn<QString>("menu");
    QTest::newRow("Text1") << u"Text1"_s;
    QTest::newRow("Text2") << u"Text2"_s;
    QTest::newRow("port group") << u"port group"_s;
}

void tst_Options::entryInEachMenu() {
    QFETCH(QString, menu);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    // Looked for while the menu is there: its standard entries go with it.
    QAction *entry = nullptr;
    const auto findEntry = [&entry](const QList<QAction *> &entries) {
        for (QAction *action : entries)
            if (action->text() == u"选项(&O)…"_s)
                entry = action;
    };
    if (menu == u"Text1"_s) {
        // The test owns this menu and deletes it at the end of the block. The entry is triggered
        // long after that, so it has to be an action that does not go with the menu.
        std::unique_ptr<QMenu> shown(control<ReceiveArea>(w, "Text1")->createContextMenu());
        findEntry(shown->actions());
    } else if (menu == u"Text2"_s) {
        // Tells a menu that never came up from a menu that lacks the entry; the latter is caught
        // by the check after the branches.
        bool looked = false;
        // Queued before the request, so that it runs from the event loop while the menu is up.
        QTimer::singleShot(0, &w, [&] {
            if (QMenu *shown = w.findChild<QMenu *>(u"sendAreaMenu"_s)) {
                findEntry(shown->actions());
                looked = true;
                shown->close();
            }
        });
        Q_EMIT control<QLineEdit>(w, "Text2")->customContextMenuRequested(QPoint(5, 5));
        QTRY_VERIFY(looked);
    } else {
        findEntry(w.portMenu().menu()->actions());
    }
    QVERIFY(entry);

    // These are filled while the dialog is open and compared after it has closed, so that a
    // difference in them cannot end the lambda before Cancel is pressed.
    QStringList texts;
    QList<bool> checked;
    QString path;
    bool pathReadOnly = false;
    bool modal = false;
    QString title;
    bool seen = false;
    whenDialogOpens(
        [&](OptionsDialog *dialog) {
            title = dialog->windowTitle();
            modal = dialog->isModal();
            for (const QString &name : kEntryNames) {
                auto *box = dialog->findChild<QCheckBox *>(name);
                // A missing box gives an empty text, so the comparison below shows which entry is
                // gone.
                texts.append(box ? box->text() : QString());
                checked.append(box && box->isChecked());
            }
            auto *shownPath = dialog->findChild<QLineEdit *>(u"configFilePath"_s);
            path = shownPath->text();
            pathReadOnly = shownPath->isReadOnly();
            QVERIFY(dialog->findChild<QPushButton *>(u"openConfigFolder"_s));
            press(dialog, QDialogButtonBox::Cancel);
        },
        &seen);
    entry->trigger();
    QVERIFY(seen);
    QCOMPARE(title, u"Kelvora 选项"_s);
    QVERIFY(modal);
    QCOMPARE(texts, kEntries);
    // A new Kelvora.conf: every entry off.
    QCOMPARE(checked, QList<bool>(kEntries.size(), false));
    QCOMPARE(path, QDir::toNativeSeparators(m_env->configFile()));
    QVERIFY(pathReadOnly);
}

// Ticks everything, cancels, and then looks at each place an option would show: the file, the
// values in memory, the window's limits, the receive area, the lists and the Enter key.
void tst_Options::cancelChangesNothing() {
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Possibly empty, when no file has been written yet; Cancel must not create one with content.
    const QString before = fileText(m_env->configFile());
    bool seen = false;
    whenDialogOpens(
        [](OptionsDialog *dialog) {
            for (const QString &name : kEntryNames)
                dialog->findChild<QCheckBox *>(name)->setChecked(true);
            press(dialog, QDialogButtonBox::Cancel);
        },
        &seen);
    w.options().optionsAction()->trigger();
    QVERIFY(seen);
    QCOMPARE(fileText(m_env->configFile()), before);
    // Default values are all options off.
    QVERIFY(w.options().values() == WindowOptionValues{});
    // A maximum equal to the fixed size is what keeps the window from growing.
    QCOMPARE(w.maximumSize(), WindowOptions::kFixedSize);
    QVERIFY(!control<ReceiveArea>(w, "Text1")->scrollBarShown());
    // Still off: the lists wait for a pick, and Enter sends nothing.
    control<QComboBox>(w, "Combo2")->setEditText(u"115200"_s);
    QVERIFY(lampToolTip(w).contains(u"列表中的设置在重新选择端口后生效"_s));
    auto *text2 = control<QLineEdit>(w, "Text2");
    text2->setText(u"41"_s);
    QTest::keyClick(text2, Qt::Key_Return);
    // If Enter did send, the 41 typed above would show up here.
    QCOMPARE(m_pty->readUntilQuiet(100ms, 2s), QByteArray());
}

void tst_Options::buttonOpensTheConfigFolder() {
    UrlRecorder desktop;
    QDesktopServices::setUrlHandler(u"file"_s, &desktop, "open");
    // Declared after the recorder and so run before it is destroyed: no handler is left that
    // points to a dead object, even when a check fails.
    const auto restore = qScopeGuard([] { QDesktopServices::unsetUrlHandler(u"file"_s); });
    // A new machine: the folder is not there yet.
    const QString folder = QFileInfo(m_env->configFile()).absolutePath() + u"/new"_s;
    // Before the window is made, so that the window and its dialog look for their configuration in
    // the folder that is not there.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    bool seen = false;
    whenDialogOpens(
        [](OptionsDialog *dialog) {
            dialog->findChild<QPushButton *>(u"openConfigFolder"_s)->click();
            press(dialog, QDialogButtonBox::Cancel);
        },
        &seen);
    w.options().optionsAction()->trigger();
    QVERIFY(seen);
    // One request, for the folder and not for the file in it.
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    // The button makes the folder, as the desktop could not open one that does not exist, but it
    // leaves the file unwritten.
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(!QFile::exists(folder + u"/Kelvora.conf"_s));
}

// The fixed size is 702 by 411, so at 1000 by 700 there are 298 more pixels in width and 289 in
// height. Text1 takes both, Text2 takes the width and moves down, Label10 moves by both, Frame3
// moves down, and the rest stays put.
void tst_Options::windowThatGrows() {
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *text1 = control<QWidget>(w, "Text1");
    auto *text2 = control<QWidget>(w, "Text2");
    auto *label10 = control<QWidget>(w, "Label10");
    auto *frame3 = control<QWidget>(w, "Frame3");
    const QRect frame3At = frame3->geometry();
    const QRect text1At = text1->geometry();
    const QRect text2At = text2->geometry();
    const QRect label10At = label10->geometry();
    const QMap<QString, QRect> rest = placesOfTheRest(w);
    // Guards the comparisons below: a name pattern that matched nothing would make them pass with
    // two empty maps.
    QVERIFY(rest.size() > 20);

    QVERIFY(chooseOptions(w, {u"resizable"_s}));
    // Written as soon as the dialog is confirmed, not when the window closes.
    QVERIFY(fileText(m_env->configFile()).contains(u"[window]\nresizable=true"_s));
    // The window may grow but not shrink below the fixed size, for which the form is laid out.
    QCOMPARE(w.minimumSize(), WindowOptions::kFixedSize);
    QVERIFY(w.maximumSize().width() > 4000);
    w.resize(1000, 700);
    // Waited for, since the window system may answer a resize later. The layout follows the real
    // size, hence the second wait.
    QTRY_COMPARE(w.size(), QSize(1000, 700));
    QTRY_COMPARE(text1->geometry(), text1At.adjusted(0, 0, 298, 289));
    QCOMPARE(text2->geometry(), text2At.translated(0, 289).adjusted(0, 0, 298, 0));
    QCOMPARE(label10->geometry(), label10At.translated(298, 289));
    // The send options stay beside the send area, below the receive area.
    QCOMPARE(frame3->geometry(), frame3At.translated(0, 289));
    // Both have to move by the same height, or the growing receive area would cover the frame.
    QVERIFY(frame3->geometry().top() > text1->geometry().bottom());
    // Label10 under the send area, at its right edge.
    QCOMPARE(label10->geometry().right(), text2->geometry().right());
    QVERIFY(label10->geometry().top() > text2->geometry().bottom());
    QCOMPARE(placesOfTheRest(w), rest);
    // The receive area shows more of what it holds.
    auto *area = control<ReceiveArea>(w, "Text1");
    QVERIFY(area->visibleRows() > 20);

    // Off: back to the fixed size at once.
    QVERIFY(chooseOptions(w, {u"resizable"_s}, false));
    // The window shrinks by itself when the option goes off, and the controls must return to the
    // very places taken down at the start, with no rounding left over.
    QTRY_COMPARE(w.size(), WindowOptions::kFixedSize);
    QCOMPARE(w.maximumSize(), WindowOptions::kFixedSize);
    QCOMPARE(text1->geometry(), text1At);
    QCOMPARE(text2->geometry(), text2At);
    QCOMPARE(label10->geometry(), label10At);
    QCOMPARE(frame3->geometry(), frame3At);
    QCOMPARE(placesOfTheRest(w), rest);
}

// The option is set in the file beforehand, so the window starts out resizable and the dialog is
// not needed.
void tst_Options::sizeAndPlaceRemembered() {
    QVERIFY(setConfigValue(ConfigKeys::windowResizable, true));
    QRect text1At;
    {
        frmmain w(new MSComm);
        MessageBoxCatcher catcher;
        w.Form_Load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Taken at the fixed size, before the resize, as the base for the comparison in the second
        // window.
        text1At = control<QWidget>(w, "Text1")->geometry();
        w.resize(900, 640);
        QTRY_COMPARE(w.size(), QSize(900, 640));
        // Closing is what stores the geometry: the key is read right after this block.
        w.close();
    }
    QVERIFY(!configValue(ConfigKeys::windowGeometry).isEmpty());
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(w.size(), QSize(900, 640));
    // The controls have to follow the restored size too: 900 - 702 = 198 and 640 - 411 = 229.
    QTRY_COMPARE(control<QWidget>(w, "Text1")->geometry(), text1At.adjusted(0, 0, 198, 229));
}

void tst_Options::scrollBarMovesTheViewAndStopsFollowing() {
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *area = control<ReceiveArea>(w, "Text1");
    // With the option off the bar does not exist at all; it is not merely hidden.
    QVERIFY(!area->findChild<QScrollBar *>());
    // Kept to the end of the test, to show that the text gets back exactly the width it had.
    const int columnsWithout = area->columns();
    QVERIFY(chooseOptions(w, {u"scrollBar"_s}));
    QVERIFY(fileText(m_env->configFile()).contains(u"[view]\nscrollBar=true"_s));
    auto *bar = area->findChild<QScrollBar *>(u"receiveScrollBar"_s);
    QVERIFY(bar);
    QTRY_VERIFY(bar->isVisible());
    // The bar takes its width from the text, at the right edge.
    QVERIFY(area->columns() < columnsWithout);
    QCOMPARE(bar->geometry().right(), area->contentsRect().right());

    // In text display each received byte of these plain lines is one position, so the area's size
    // can be compared with the number of bytes sent.
    click(control<QRadioButton>(w, "Option2")); // text display
    area->followAction()->trigger();
    QVERIFY(area->followsNewData());
    // 2000 lines of 8 to 11 bytes, 20890 in all: far more than the view holds, so the bar has a
    // range to move in.
    const QByteArray first = numberedLines(0, 2000);
    QVERIFY(m_pty->writeWhileRunning(first, 10s));
    QTRY_COMPARE(area->size(), qsizetype(first.size()));
    // Following: the view and the bar at the end.
    QTRY_VERIFY(area->lastVisiblePosition() == area->size());
    // The range has to be there as well, since in an empty one the value would equal the maximum
    // without any scrolling.
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());

    dragHandle(bar, QPoint(bar->width() / 2, bar->height() / 3));
    // Somewhere in the first half is all that is asked, because the exact place depends on the
    // style's handle and the length of the track.
    const qsizetype top = area->firstVisiblePosition();
    QVERIFY2(top > 0 && top < area->size() / 2, qPrintable(QString::number(top)));
    QVERIFY(!area->followsNewData());
    // The position is moved to the start of a line, so the character just before it is the line
    // feed of the line above.
    QCOMPARE(area->text(top - 1, 1), u"\n"_s); // a line start
    // The bar tells where the view went.
    QTRY_COMPARE(bar->value(), int(top));

    // New data no longer moves the view.
    const QByteArray more = numberedLines(2000, 500);
    QVERIFY(m_pty->writeWhileRunning(more, 10s));
    QTRY_COMPARE(area->size(), qsizetype(first.size() + more.size()));
    // Compared after all 500 lines have arrived, so a view that moved late would still be caught.
    QCOMPARE(area->firstVisiblePosition(), top);
    QTRY_COMPARE(bar->value(), int(top));

    // Dragged back to the end, it follows again.
    dragHandle(bar, QPoint(bar->width() / 2, bar->height() + 50));
    QVERIFY(area->followsNewData());
    QCOMPARE(area->lastVisiblePosition(), area->size());
    const QByteArray last = numberedLines(2500, 100);
    QVERIFY(m_pty->writeWhileRunning(last, 10s));
    QTRY_COMPARE(area->size(), qsizetype(first.size() + more.size() + last.size()));
    // The last 100 lines prove that it really follows again, and not just that the action says so.
    QTRY_COMPARE(area->lastVisiblePosition(), area->size());

    // Off again: no bar, the text has its width back.
    QVERIFY(chooseOptions(w, {u"scrollBar"_s}, false));
    QVERIFY(!area->findChild<QScrollBar *>());
    QCOMPARE(area->columns(), columnsWithout);
}

// The speed is what the terminal must have after the port is closed and opened again, with 115200
// typed into the list in between.
void tst_Options::openButtonAppliesTheLists_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<unsigned>("speed");
    QTest::newRow("off: the kept settings") << false << 9600u;
    QTest::newRow("on: the lists") << true << 115200u;
}

void tst_Options::openButtonAppliesTheLists() {
    QFETCH(bool, on);
    QFETCH(unsigned, speed);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QCOMPARE(displayState(w), u"open"_s);
    // Read from the other end of the pseudo-terminal, so it is the speed really set on the line
    // and not what the control reports.
    QCOMPARE(ptyLineSpeed(m_pty->masterFd()), 9600u);
    if (on)
        QVERIFY(chooseOptions(w, {u"applyListsOnOpen"_s}));
    auto *command1 = control<QPushButton>(w, "Command1");
    click(command1);
    QCOMPARE(displayState(w), u"closed"_s);
    // Typed while the port is closed. With the option off the next opening keeps 9600; with it on,
    // the list is read then.
    control<QComboBox>(w, "Combo2")->setEditText(u"115200"_s);
    // The note about waiting settings only while they do wait for a pick.
    QCOMPARE(lampToolTip(w).contains(u"列表中的设置在重新选择端口后生效"_s), !on);
    click(command1);
    QCOMPARE(displayState(w), u"open"_s);
    QCOMPARE(ptyLineSpeed(m_pty->masterFd()), speed);
    QCOMPARE(w.comm().Settings(), on ? u"115200,N,8,1"_s : u"9600,N,8,1"_s);
    // The same port as before: the button applies the settings, not another choice of port.
    QCOMPARE(w.state().intOpenPort, qint16(1));
    QCOMPARE(catcher.texts(), QStringList());
    // With the option on the note must be gone after opening; with it off the list still waits,
    // and this line asks nothing.
    QVERIFY(!lampToolTip(w).contains(u"列表中的设置"_s) || !on);
}

// The first click closes the port, the second opens it with a speed that is not a number. Refused
// settings must leave the port closed and not fall back to the old ones.
void tst_Options::refusedListsOnOpen() {
    QVERIFY(setConfigValue(ConfigKeys::portApplyListsOnOpen, true));
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    auto *command1 = control<QPushButton>(w, "Command1");
    click(command1);
    control<QComboBox>(w, "Combo2")->setEditText(u"fast"_s);
    click(command1);
    // What a pick of a port with these lists shows.
    QCOMPARE(catcher.texts(), QStringList{commFailureText({CommSituation::SetUp, 380})});
    QCOMPARE(displayState(w), u"closed"_s);
    // 0 stands for no open port.
    QCOMPARE(w.state().intOpenPort, qint16(0));
    QVERIFY(!w.comm().PortOpen());
}

void tst_Options::reconnectAppliesTheLists() {
    // COM1 through a link, so that another device can come under its name.
    const QString link = QDir(m_env->configFolder()).filePath(u"device"_s);
    QVERIFY(QFile::link(m_pty->slavePath(), link));
    // Replaces the path set in init, before the window opens COM1.
    m_env->pointCom(1, link);
    QVERIFY(setConfigValue(ConfigKeys::portApplyListsOnOpen, true));
    QVERIFY(setConfigValue(ConfigKeys::portReconnect, true));
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QCOMPARE(displayState(w), u"open"_s);
    m_pty->hangUp();
    // The speed is changed only once the loss has been noticed, so the new one can reach the
    // device through the reconnection alone.
    QTRY_VERIFY(w.reconnect().waiting());
    control<QComboBox>(w, "Combo2")->setEditText(u"115200"_s);
    // The old link has to go first, because QFile::link does not replace an existing file.
    QVERIFY(QFile::remove(link));
    // Made before the link, which needs its path; as soon as the link is there, the waiting window
    // can open it.
    PtyPair second;
    QVERIFY(QFile::link(second.slavePath(), link));
    // A longer wait than the usual one, as the window has to find the device again by itself.
    QTRY_COMPARE_WITH_TIMEOUT(displayState(w), u"open"_s, 10000);
    QCOMPARE(w.comm().Settings(), u"115200,N,8,1"_s);
    QCOMPARE(ptyLineSpeed(second.masterFd()), 115200u);
    QCOMPARE(catcher.texts(), QStringList());
}

// The first window picks COM2 at 115200 and changes the modes and texts, then closes. The second
// must come up with all of it and open COM2 without a click.
void tst_Options::restartRestoresPortAndSettings() {
    PtyPair com2;
    m_env->pointCom(2, com2.slavePath());
    QVERIFY(setConfigValue(ConfigKeys::windowRestoreLast, true));
    {
        frmmain w(new MSComm);
        MessageBoxCatcher catcher;
        w.Form_Load();
        w.show();
        // Nothing kept yet: COM1 at 9600 in hex, as always.
        QCOMPARE(displayState(w), u"open"_s);
        QCOMPARE(w.state().intOpenPort, qint16(1));
        QVERIFY(control<QRadioButton>(w, "Option1")->isChecked());
        // Before the pick, since picking a port opens it with what the lists show at that moment.
        control<QComboBox>(w, "Combo2")->setEditText(u"115200"_s);
        // Index 1 is COM2, the second entry of the list.
        QVERIFY(pickEntry(control<QComboBox>(w, "Combo1"), 1));
        QCOMPARE(w.state().intOpenPort, qint16(2));
        QCOMPARE(ptyLineSpeed(com2.masterFd()), 115200u);
        // Kept at the pick already.
        QCOMPARE(configValue(ConfigKeys::lastPort), 2);
        QCOMPARE(configValue(ConfigKeys::lastSettings), u"115200,N,8,1"_s);
        click(control<QRadioButton>(w, "Option2"));
        click(control<QRadioButton>(w, "Option4"));
        control<QLineEdit>(w, "Text3")->setText(u"250"_s);
        // With a space at either end, which the configuration file must not lose.
        control<QLineEdit>(w, "Text2")->setText(u" AT+GMR "_s);
        QCOMPARE(catcher.texts(), QStringList());
        w.close();
    }
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QCOMPARE(catcher.texts(), QStringList());
    QCOMPARE(displayState(w), u"open"_s);
    QCOMPARE(w.state().intOpenPort, qint16(2));
    // Both the open port and the picked one are restored, and the list has to show the same port
    // as these two.
    QCOMPARE(w.state().intSelPort, qint16(2));
    QCOMPARE(control<QComboBox>(w, "Combo1")->currentText(), u"COM2"_s);
    QCOMPARE(control<QComboBox>(w, "Combo1")->currentIndex(), 1);
    QCOMPARE(control<QComboBox>(w, "Combo2")->currentText(), u"115200"_s);
    // The N of 115200,N,8,1, translated back into the entry of the list.
    QCOMPARE(control<QComboBox>(w, "Combo3")->currentText(), u"无校验"_s);
    QCOMPARE(w.comm().Settings(), u"115200,N,8,1"_s);
    QCOMPARE(ptyLineSpeed(com2.masterFd()), 115200u);
    QVERIFY(control<QRadioButton>(w, "Option2")->isChecked());
    QVERIFY(control<QRadioButton>(w, "Option4")->isChecked());
    QCOMPARE(control<QLineEdit>(w, "Text3")->text(), u"250"_s);
    QCOMPARE(control<QLineEdit>(w, "Text2")->text(), u" AT+GMR "_s);
    // Text mode indeed: what arrives is shown as text.
    QVERIFY(com2.write("ok\r\n"));
    QTRY_COMPARE(receiveAreaText(w), u"ok\r\n"_s);
}

// Port 3 has no device in this environment. Start-up shows the usual message once, keeps the
// stored choice in the lists and opens nothing, not even COM1 in its place.
void tst_Options::restoredPortMissing() {
    QVERIFY(setConfigValue(ConfigKeys::windowRestoreLast, true));
    QVERIFY(setConfigValue(ConfigKeys::lastPort, 3));
    QVERIFY(setConfigValue(ConfigKeys::lastSettings, u"115200,E,8,1"_s));
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    QCOMPARE(catcher.texts(), QStringList{u"串口不存在！"_s});
    QCOMPARE(displayState(w), u"closed"_s);
    QCOMPARE(w.state().intOpenPort, qint16(0));
    // The pick stays at 3 although the opening failed, so COM3 can be tried again with the open
    // button.
    QCOMPARE(w.state().intSelPort, qint16(3));
    QCOMPARE(control<QComboBox>(w, "Combo1")->currentText(), u"COM3"_s);
    // The E in the stored settings: the lists are filled from them even though the port did not
    // open.
    QCOMPARE(control<QComboBox>(w, "Combo3")->currentText(), u"偶校验"_s);
    QVERIFY(!m_pty->readUntilQuiet(50ms, 1s).size());
}

void tst_Options::enterSends() {
    QVERIFY(setConfigValue(ConfigKeys::sendEnterSends, true));
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // So that a send by Enter can be seen to take the same way as one by the button, with the line
    // end added: AT arrives as four bytes.
    w.sendActions().setLineEnd(LineEnd::CrLf, false);
    click(control<QRadioButton>(w, "Option4")); // text send
    auto *text2 = control<QLineEdit>(w, "Text2");
    text2->setFocus();
    text2->setText(u"AT"_s);
    QTest::keyClick(text2, Qt::Key_Return);
    QCOMPARE(m_pty->readWhileRunning(4, 5s), "AT\r\n"_ba);
    // Sent texts go into the history, without their line end and with the newest first.
    QCOMPARE(w.sendHistory().entries(), QStringList{u"AT"_s});
    text2->setText(u"ATI"_s);
    // The keypad's Enter is a key of its own, with another key code than Return, so it is tried
    // separately.
    QTest::keyClick(text2, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(m_pty->readWhileRunning(5, 5s), "ATI\r\n"_ba);
    QCOMPARE(w.sendHistory().entries(), (QStringList{u"ATI"_s, u"AT"_s}));
    // Shift+Enter does nothing, and the text stays one line.
    QTest::keyClick(text2, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(text2, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
    // Nothing arrives for either key with Shift, and the text sent last is still in the field.
    QCOMPARE(m_pty->readUntilQuiet(100ms, 2s), QByteArray());
    QCOMPARE(text2->text(), u"ATI"_s);
    QCOMPARE(catcher.texts(), QStringList());
}

QTEST_MAIN(tst_Options)
#include "tst_options.moc"
