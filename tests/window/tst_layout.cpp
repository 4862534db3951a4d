// The window's fixed layout: geometry from the twips tables (15 twips to the
// pixel), fonts, borders, the lamp, tab order and focus.

#include "WindowDriver.h"
#include "comm/ComPortMap.h"
#include "window/StatusLamp.h"
#include "window/frmmain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {
// An edge in twips to pixels; sizes come from the rounded edges, so
// neighbouring controls meet where they meet in twips.
int px(int twips) {
    // Adding 7 before the integer division rounds to the nearest pixel: 40 twips give 47 / 15 = 3,
    // 1250 give 1257 / 15 = 83. The division truncates towards zero, so this holds for zero and
    // positive twips, which is what the tables hold.
    return (twips + 7) / 15;
}

QRect fromTwips(int left, int top, int width, int height) {
    // QRect built from two points counts both corners as inside, hence the - 1 on the far edges.
    // Shape1 runs from 240 to 495 twips across, which is pixel 16 to 33, so its last column is 32
    // and its width 17.
    return QRect(QPoint(px(left), px(top)), QPoint(px(left + width) - 1, px(top + height) - 1));
}

// The name of the widget that has the focus, or of the control it belongs to
// (the field of an editable list belongs to the list).
QString focusName() {
    // Null when no window of the application is active, so the tests that read the focus activate
    // the window first.
    QWidget *focus = QApplication::focusWidget();
    // Qt's inner widgets may have no object name, so the climb goes on until a named ancestor
    // turns up. With no focus, or no named ancestor, the result is "(none)".
    while (focus && focus->objectName().isEmpty())
        focus = focus->parentWidget();
    return focus ? focus->objectName() : u"(none)"_s;
}

// Families accepted as the resolved face of the requested 宋体. The font system may substitute
// another installed family, so the tests check the match against this list and not against the one
// requested name.
const QStringList kSongFamilies{
    u"宋体"_s,           u"SimSun"_s,           u"NSimSun"_s,           u"AR PL UMing CN"_s,
    u"AR PL UMing TW"_s, u"AR PL SungtiL GB"_s, u"Noto Serif CJK SC"_s, u"Source Han Serif SC"_s};
} // namespace

// Each test, and each row of a data-driven test, gets its own loaded and shown window from init(),
// so a test may resize it, move the focus or change the lamp without affecting the next one.
class LayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void windowSize();
    void geometry_data();
    void geometry();
    void resizingMovesNothing();
    void labelFonts_data();
    void labelFonts();
    void labelLook();
    void groupBoxBordersOnEdges();
    void lampColours_data();
    void lampColours();
    void portToolTips();
    void focusAtStart();
    void tabOrder_data();
    void tabOrder();

private:
    frmmain *m_window = nullptr;
};

// QtTest calls this before each test function and again before each data row. Form_Load() runs
// before show(), so the tests see the window in its start-up state.
void LayoutTest::init() {
    m_window = new frmmain(new FakeSerialControl);
    m_window->Form_Load();
    m_window->show();
    // Grabbing images, opening the port list and moving the focus need a window that is really on
    // the screen, so no test starts before it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void LayoutTest::cleanup() {
    delete m_window;
    // Cleared so that no dangling pointer is left between this window and the one the next init()
    // creates.
    m_window = nullptr;
}

void LayoutTest::windowSize() {
    // Minimum and maximum are both the wanted size, which is what fixes the window: the resize to
    // 900 x 600 below is clamped back to 702 x 411.
    QCOMPARE(m_window->size(), QSize(702, 411));
    QCOMPARE(m_window->minimumSize(), QSize(702, 411));
    QCOMPARE(m_window->maximumSize(), QSize(702, 411));
    m_window->resize(900, 600);
    QCOMPARE(m_window->size(), QSize(702, 411));
}

void LayoutTest::geometry_data() {
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("twips"); // left, top, width, height
    // QRect serves here just as a carrier of four twips numbers. Its right() and bottom() mean
    // nothing in this column; geometry() reads x, y, width and height.
    QTest::addColumn<bool>("sizesItself");

    // Positions are relative to the container, not to the window. Frame1 ends at 2655 twips and
    // Frame2 starts at 2640, so after rounding Frame1's last pixel row is 176 and Frame2's first
    // is 176 too: the one-pixel overlap that groupBoxBordersOnEdges() relies on.
    const struct {
        const char *name;
        const char *container;
        int left, top, width, height;
        bool sizesItself;
    } table[] = {
        {"Frame1", "frmmain", 120, 0, 1935, 2655, false},
        {"Frame2", "frmmain", 120, 2640, 1935, 1215, false},
        {"Frame3", "frmmain", 120, 3840, 2775, 1695, false},
        {"Text1", "frmmain", 2160, 40, 8295, 3800, false},
        {"Text2", "frmmain", 3000, 3940, 7455, 1575, false},
        {"Label10", "frmmain", 9360, 5640, 1095, 255, false},
        {"Label1", "Frame1", 240, 240, 420, 210, true},
        {"Combo1", "Frame1", 840, 240, 975, 300, false},
        {"Label2", "Frame1", 120, 600, 630, 210, true},
        {"Combo2", "Frame1", 840, 600, 975, 300, false},
        {"Label3", "Frame1", 240, 960, 420, 210, true},
        {"Combo3", "Frame1", 840, 960, 975, 300, false},
        {"Label4", "Frame1", 120, 1320, 630, 210, true},
        {"Combo4", "Frame1", 840, 1320, 975, 300, false},
        {"Label5", "Frame1", 120, 1680, 630, 210, true},
        {"Combo5", "Frame1", 840, 1680, 975, 300, false},
        {"Shape1", "Frame1", 240, 2040, 255, 375, false},
        {"Command1", "Frame1", 720, 2040, 1095, 495, false},
        {"Command4", "Frame2", 120, 120, 1095, 375, false},
        {"Label8", "Frame2", 1250, 240, 615, 255, false},
        {"Option1", "Frame2", 120, 600, 1695, 180, false},
        {"Option2", "Frame2", 120, 840, 1455, 255, false},
        {"Command2", "Frame3", 1680, 120, 975, 375, false},
        {"Option3", "Frame3", 120, 240, 1455, 255, false},
        {"Option4", "Frame3", 120, 600, 1455, 255, false},
        {"Label6", "Frame3", 2040, 600, 615, 255, false},
        {"Check1", "Frame3", 120, 960, 2535, 255, false},
        {"Label7", "Frame3", 120, 1320, 1260, 180, true},
        {"Text3", "Frame3", 1320, 1320, 855, 270, false},
        {"Label9", "Frame3", 2280, 1320, 360, 180, true},
    };
    // The control's object name becomes the row's tag, and geometry() finds the widget by that
    // tag, so a row cannot be renamed freely.
    for (const auto &row : table)
        QTest::newRow(row.name) << QString::fromLatin1(row.container)
                                << QRect(row.left, row.top, row.width, row.height)
                                << row.sizesItself;
}

void LayoutTest::geometry() {
    QFETCH(QString, container);
    QFETCH(QRect, twips);
    QFETCH(bool, sizesItself);

    auto *widget = control<QWidget>(*m_window, QTest::currentDataTag());
    QVERIFY(widget);
    // The coordinates are relative to the parent, so they can be compared only once the parent is
    // known to be the right one.
    QCOMPARE(widget->parentWidget()->objectName(), container);
    const QRect expected = fromTwips(twips.x(), twips.y(), twips.width(), twips.height());
    // Controls of fixed size must match the table in position and size, and are done here. The
    // labels that size themselves go on to the checks below.
    if (!sizesItself) {
        QCOMPARE(widget->geometry(), expected);
        return;
    }
    auto *label = qobject_cast<QLabel *>(widget);
    QVERIFY(label);
    // Only left and top of the row count for these labels; the table's width and height depend on
    // a font's metrics and are not compared.
    QCOMPARE(label->pos(), expected.topLeft());
    // As large as its caption takes in its font, and no larger.
    QCOMPARE(label->size(), label->sizeHint());
    // The bounds come from the label's own font, so they hold whichever family was matched. The
    // width may exceed the text's advance by the margin on both sides plus two pixels of slack.
    const QFontMetrics metrics(label->font());
    QVERIFY(label->width() >= metrics.horizontalAdvance(label->text()));
    QVERIFY(label->height() >= metrics.height());
    QVERIFY(label->width() <= metrics.horizontalAdvance(label->text()) + 2 * label->margin() + 2);
}

void LayoutTest::resizingMovesNothing() {
    // Anchored at both ends, so just the form's own controls match and not the inner widgets Qt
    // creates for lists and fields. The search goes through the frames as well, since
    // findChildren() is recursive by default.
    const QRegularExpression controlName(
        u"^(Frame|Label|Combo|Shape|Command|Option|Check|Text)\\d+$"_s);
    QHash<QWidget *, QRect> before;
    const auto widgets = m_window->findChildren<QWidget *>(controlName);
    for (QWidget *w : widgets)
        before.insert(w, w->geometry());
    // The same 30 controls as the rows of geometry_data(). Without this count a pattern that
    // matched nothing would let the loops below pass with nothing compared.
    QCOMPARE(before.size(), 30);

    // Even with the size constraint lifted, nothing follows the window's size.
    m_window->setMinimumSize(0, 0);
    // QWIDGETSIZE_MAX is Qt's own default maximum, so setting it takes the upper limit away.
    m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // One size larger and one smaller than 702 x 411, so both growing and shrinking are tried.
    for (const QSize size : {QSize(1000, 700), QSize(300, 200)}) {
        m_window->resize(size);
        // The window system may apply a resize later, so the size is polled before the controls
        // are compared.
        QTRY_COMPARE(m_window->size(), size);
        for (QWidget *w : widgets)
            QCOMPARE(w->geometry(), before.value(w));
    }
}

void LayoutTest::labelFonts_data() {
    // The row's tag is the label's object name, as in geometry_data().
    QTest::addColumn<QString>("caption");
    QTest::newRow("Label1") << u"串口"_s;
    QTest::newRow("Label2") << u"波特率"_s;
    QTest::newRow("Label3") << u"校验"_s;
    QTest::newRow("Label4") << u"数据位"_s;
    QTest::newRow("Label5") << u"停止位"_s;
}

void LayoutTest::labelFonts() {
    QFETCH(QString, caption);
    auto *label = control<QLabel>(*m_window, QTest::currentDataTag());
    QCOMPARE(label->text(), caption);
    const QFont font = label->font();
    // family() returns the name that was asked for, whatever is installed. What the system really
    // matched comes from QFontInfo further down.
    QCOMPARE(font.family(), u"宋体"_s);
    QCOMPARE(font.pointSizeF(), 10.5);
    QCOMPARE(font.weight(), QFont::Normal);
    QVERIFY(!font.italic());
    QVERIFY(!font.underline());
    QVERIFY(!font.strikeOut());

    const QFontInfo info(font);
    QVERIFY2(kSongFamilies.contains(info.family()), qPrintable(info.family()));
    // A bitmap face or a substitute may come in other sizes, so the size is checked on the matched
    // font as well as on the request.
    QCOMPARE(info.pointSizeF(), 10.5);

    // The face itself has every character of the caption, no fallback needed.
    const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
    QVERIFY(raw.isValid());
    QVERIFY2(kSongFamilies.contains(raw.familyName()), qPrintable(raw.familyName()));
    const QFontMetrics metrics(font);
    // toUcs4() yields whole code points, so a character that takes two UTF-16 units would still be
    // looked up as one. 波特率 gives three lookups.
    for (const char32_t c : caption.toUcs4()) {
        QVERIFY(metrics.inFontUcs4(c));
        QVERIFY(raw.supportsCharacter(c));
    }
}

// Neighbouring boxes overlap by one pixel and share that border line, so each
// box draws its border on its outermost rows and columns.
void LayoutTest::groupBoxBordersOnEdges() {
    for (const char *name : {"Frame1", "Frame2", "Frame3"}) {
        auto *box = control<QGroupBox>(*m_window, name);
        // A title would take up room at the top edge, and the middle of the first row would no
        // longer be sure to show the border.
        QVERIFY2(box->title().isEmpty(), name);
        const QImage image = box->grab().toImage();
        // The points are taken from the grabbed image's own size. Frame1 is 129 x 177, so its top
        // pair is (64, 0) and (64, 2), and its right pair (128, 88) and (126, 88).
        const int w = image.width(), h = image.height();
        // Each edge's middle, and the point two pixels further in.
        const QPoint edges[][2] = {{{w / 2, 0}, {w / 2, 2}},
                                   {{w / 2, h - 1}, {w / 2, h - 3}},
                                   {{0, h / 2}, {2, h / 2}},
                                   {{w - 1, h / 2}, {w - 3, h / 2}}};
        // The top edge's middle sets the reference colour. The other edges must equal it and the
        // inner points must differ from it, so a border in the background's colour fails as well
        // as one that is three pixels wide.
        const QRgb border = image.pixel(edges[0][0]);
        for (const auto &edge : edges) {
            const QString where =
                u"%1 at %2,%3"_s.arg(QLatin1StringView(name)).arg(edge[0].x()).arg(edge[0].y());
            QVERIFY2(image.pixel(edge[0]) == border, qPrintable(where + u": not the border"_s));
            QVERIFY2(image.pixel(edge[1]) != border, qPrintable(where + u": border too wide"_s));
        }
    }
}

void LayoutTest::labelLook() {
    // The window's font is the standard the controls further down are compared with.
    const QFont standard = m_window->font();
    for (const char *name : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7",
                             "Label8", "Label9", "Label10"}) {
        auto *label = control<QLabel>(*m_window, name);
        QVERIFY2(label->alignment() & Qt::AlignLeft, name);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        // Label6 and Label8 are the two labels with a box around them; the rest must have no frame
        // at all.
        const bool bordered = qstrcmp(name, "Label6") == 0 || qstrcmp(name, "Label8") == 0;
        QCOMPARE(label->frameShape(), bordered ? QFrame::Box : QFrame::NoFrame);
        if (bordered) {
            QCOMPARE(label->frameShadow(), QFrame::Plain);
            QCOMPARE(label->lineWidth(), 1);
        }
    }
    // Label1 to Label5 are left out because labelFonts() wants 宋体 for them, and Text1 because it
    // has a monospace font.
    for (const char *name : {"Label6", "Label7", "Label8", "Label9", "Label10", "Combo1",
                             "Command1", "Text2", "Text3", "Check1", "Option1"})
        QCOMPARE(control<QWidget>(*m_window, name)->font(), standard);
    // The receive area lines up hex pairs and columns: monospace.
    const QFontMetrics receiveMetrics(control<QWidget>(*m_window, "Text1")->font());
    // In a proportional font i is much narrower than W; equal advances mean fixed pitch.
    QCOMPARE(receiveMetrics.horizontalAdvance(u'i'), receiveMetrics.horizontalAdvance(u'W'));

    auto *link = control<QLabel>(*m_window, "Label10");
    QVERIFY(!link->font().underline());
    // Qt sets these two attributes when a widget is given its own cursor or palette, so both being
    // unset shows that the link looks like any plain label.
    QVERIFY(!link->testAttribute(Qt::WA_SetCursor));
    QVERIFY(!link->testAttribute(Qt::WA_SetPalette));

    auto *sendArea = control<QLineEdit>(*m_window, "Text2");
    QCOMPARE(sendArea->alignment(), Qt::AlignLeft | Qt::AlignTop);
    // 32767 is QLineEdit's default limit, so the send area must have been given a higher one.
    QVERIFY(sendArea->maxLength() > 32767);
}

void LayoutTest::lampColours_data() {
    QTest::addColumn<QColor>("fill");
    QTest::newRow("black") << QColor(0, 0, 0);
    QTest::newRow("green") << QColor(0, 255, 0);
}

// A solid circle as wide as the box, centred in its height; outside it the
// background shows.
void LayoutTest::lampColours() {
    QFETCH(QColor, fill);
    auto *lamp = control<StatusLamp>(*m_window, "Shape1");
    QCOMPARE(lamp->focusPolicy(), Qt::NoFocus);
    lamp->setFillColor(fill);
    const QImage image = lamp->grab().toImage();
    // Shape1's 255 x 375 twips at 15 to the pixel. The points below are fixed numbers that rely on
    // this size.
    QCOMPARE(image.size(), QSize(17, 25));
    const QColor background = lamp->palette().color(lamp->backgroundRole());
    // The circle is centred on (8, 12) with a radius of about 8, so it spans rows 4 to 20. These
    // points lie at most 5 pixels from the centre, clear of the outline.
    for (const QPoint inside :
         {QPoint(8, 12), QPoint(4, 12), QPoint(12, 12), QPoint(8, 7), QPoint(8, 17)})
        QCOMPARE(image.pixelColor(inside), fill);
    // (0, 4) and (16, 20) are corners of the square around the circle, about 11 pixels from the
    // centre, so a filled square would fail here.
    for (const QPoint outside : {QPoint(8, 1), QPoint(8, 23), QPoint(0, 4), QPoint(16, 20)})
        QCOMPARE(image.pixelColor(outside), background);
    // The outline, at the top and bottom of the circle, is in the text colour
    // (smoothed at its edges).
    const QColor outline = lamp->palette().color(QPalette::WindowText);
    // Four points 8 pixels from the centre, one on each side of the circle.
    for (const QPoint edge : {QPoint(8, 4), QPoint(8, 20), QPoint(0, 12), QPoint(16, 12)}) {
        const QColor seen = image.pixelColor(edge);
        // The largest difference over the three channels. Against a black outline a smoothed grey
        // of 63 passes and 64 fails, and the green fill is 255 away, so the fill cannot pass for
        // an outline in the green row.
        const int distance = std::max({std::abs(seen.red() - outline.red()),
                                       std::abs(seen.green() - outline.green()),
                                       std::abs(seen.blue() - outline.blue())});
        QVERIFY2(distance < 0x40, qPrintable(seen.name()));
    }
}

// Each entry of the port list names the device it stands for when the list
// opens, looked up afresh each time.
void LayoutTest::portToolTips() {
    auto *ports = control<QComboBox>(*m_window, "Combo1");
    const auto toolTips = [ports] {
        QStringList tips;
        for (int i = 0; i < ports->count(); ++i)
            tips.append(ports->itemData(i, Qt::ToolTipRole).toString());
        return tips;
    };
    // Asks comPortDevices() at each call, so the expectation follows the environment as it is at
    // that moment. A port without a device must read 无设备.
    const auto expected = [] {
        QStringList tips;
        for (const QString &device : comPortDevices())
            tips.append(device.isEmpty() ? u"无设备"_s : device);
        return tips;
    };
    // showPopup() is what triggers the lookup; the wait makes sure that the list is really up
    // before the tips are read.
    const auto openList = [ports] {
        ports->showPopup();
        return QTest::qWaitFor([ports] { return ports->view()->isVisible(); });
    };

    // Set after init() has built and loaded the window, so tips filled in at start-up would not
    // show these paths.
    qputenv("KELVORA_COM1", "/dev/kelvora-test-a");
    qputenv("KELVORA_COM2", "/dev/kelvora-test-b");
    // A failing QVERIFY or QCOMPARE returns from the function at once. The guard still removes the
    // variables then, so they do not leak into later tests.
    const auto restore = qScopeGuard([] {
        qunsetenv("KELVORA_COM1");
        qunsetenv("KELVORA_COM2");
    });
    QVERIFY(openList());
    QCOMPARE(toolTips().mid(0, 2),
             (QStringList{u"/dev/kelvora-test-a"_s, u"/dev/kelvora-test-b"_s}));
    QCOMPARE(toolTips(), expected());
    // The list has to close, or the next showPopup() would not be a fresh opening.
    ports->hidePopup();

    qputenv("KELVORA_COM2", "/dev/kelvora-test-c");
    QVERIFY(openList());
    // Index 1 is COM2. A tip kept from the first opening would still name kelvora-test-b.
    QCOMPARE(toolTips().value(1), u"/dev/kelvora-test-c"_s);
    QCOMPARE(toolTips(), expected());
    ports->hidePopup();
}

void LayoutTest::focusAtStart() {
    m_window->activateWindow();
    // Focus is reported only in an active window, so the name is not read before activation.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QCOMPARE(focusName(), u"Combo1"_s);
}

// Tab walks the controls in their order and comes back round. Qt makes an
// option group one stop: the button of the group that last had the focus,
// the first of the group until then.
void LayoutTest::tabOrder_data() {
    QTest::addColumn<QStringList>("focusedBefore");
    QTest::addColumn<QStringList>("order");
    // The stops that both rows have in common, before the walk reaches the option groups.
    const QStringList head{u"Combo1"_s,   u"Combo2"_s, u"Combo3"_s, u"Combo4"_s,  u"Combo5"_s,
                           u"Command1"_s, u"Text1"_s,  u"Text2"_s,  u"Command4"_s};
    // The expected walk begins and ends with Combo1, which shows the wrap-around: 15 names,
    // reached with 14 presses of Tab.
    QTest::newRow("as started") << QStringList()
                                << (head + QStringList{u"Option1"_s, u"Command2"_s, u"Option3"_s,
                                                       u"Check1"_s, u"Text3"_s, u"Combo1"_s});
    QTest::newRow("Option2 and Option4 had the focus")
        << QStringList{u"Option2"_s, u"Option4"_s}
        << (head + QStringList{u"Option2"_s, u"Command2"_s, u"Option4"_s, u"Check1"_s, u"Text3"_s,
                               u"Combo1"_s});
}

void LayoutTest::tabOrder() {
    QFETCH(QStringList, focusedBefore);
    QFETCH(QStringList, order);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QCOMPARE(focusName(), order.first());
    if (!focusedBefore.isEmpty()) {
        // Giving an option button the focus makes it the stop of its group without clicking it.
        // The focus then goes back to Combo1, so that the walk still starts at the first name of
        // the order.
        for (const QString &name : focusedBefore)
            control<QWidget>(*m_window, name.toLatin1().constData())
                ->setFocus(Qt::MouseFocusReason);
        control<QWidget>(*m_window, "Combo1")->setFocus(Qt::MouseFocusReason);
    }

    QStringList forward{focusName()};
    for (qsizetype i = 1; i < order.size(); ++i) {
        // The receiver is looked up again for each key, because the previous key has moved the
        // focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.append(focusName());
    }
    QCOMPARE(forward, order);

    // The forward walk ended on Combo1 again, so the way back starts there too.
    QStringList backward{focusName()};
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward.append(focusName());
    }
    // FETCHed as a local copy, so reversing it in place leaves the row's data alone. Combo1 stands
    // at both ends, so the reversed list also starts where the backward walk did.
    std::reverse(order.begin(), order.end());
    QCOMPARE(backward, order);
}

QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
