// The dump layout through the real window, with the real serial control on a
// pty playing COM1: the entries of Text1's menu, switching layouts during a
// flood (the saved rows against a reference dump), and the choice remembered.

#include "PseudoRandomBytes.h"
#include "PtyPair.h"
#include "ReferenceDump.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "comm/ConfigFile.h"
#include "comm/MSComm.h"
#include "receive/ReceiveArea.h"
#include "receive/ReceiveFindBar.h"
#include "window/CaptureActions.h"
#include "window/HighlightActions.h"
#include "window/HighlightWindow.h"
#include "window/frmmain.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Drives the real main window over a pty: bytes written to the pty reach Text1 through the serial
// control, and the tests compare the layout, clipboard, highlight colours and saved file with what
// those bytes should give. A RealWindow is built inside each test, after init has pointed COM1 at
// a new pty, and is gone before cleanup removes it. Menu actions are found by object name under
// Text1, and their effects are read back from the area, the saved file or the configuration file.
struct RealWindow {
    RealWindow() {
        window.Form_Load();
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
    }
    QAction *action(const char *name) const {
        return Text1->findChild<QAction *>(QString::fromLatin1(name));
    }

    // Stays ahead of the pointers below: members are initialised in the order they are declared,
    // and those initialisers search this window.
    frmmain window{new MSComm};
    ReceiveArea *Text1 = control<ReceiveArea>(window, "Text1");
    QRadioButton *Option1 = control<QRadioButton>(window, "Option1");
    QRadioButton *Option2 = control<QRadioButton>(window, "Option2");
    // Kept for the test to check, because a QVERIFY in the constructor would return from the
    // constructor only and the test would run on.
    bool exposed = false;
};

// The texts keep their & mnemonics, so the expected lists must spell them too.
QStringList entries(QMenu *menu) {
    QStringList out;
    for (const QAction *a : menu->actions()) {
        if (!a->isSeparator())
            out << a->text();
    }
    return out;
}

// A failure comes back as a bracketed phrase, which makes the caller's QCOMPARE fail and print it.
// The file is read before returning, since the temporary folder is deleted with dir.
QString saved(RealWindow &w) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"area.txt"_s);
    w.window.captureActions().saveReceiveAreaTo(path);
    if (!QTest::qWaitFor([&] { return !w.window.captureActions().isSaving(); }, 60000))
        return u"(the save did not end)"_s;
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : u"(no file)"_s;
}
} // namespace

class tst_DumpView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void theMenuEntries();
    void switchingDuringAFloodKeepsEveryByte();
    void rememberedAcrossRestart();
    void aHighlightAcrossReadsAndRows();

private:
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<TestEnvironment> m_env;
};

void tst_DumpView::init() {
    m_env = std::make_unique<TestEnvironment>();
    m_pty = std::make_unique<PtyPair>();
    m_env->pointCom(1, m_pty->slavePath());
}

// Takes down in the reverse order of init: the pty goes while the environment that points COM1 at
// it still stands.
void tst_DumpView::cleanup() {
    m_pty.reset();
    m_env.reset();
}

void tst_DumpView::theMenuEntries() {
    RealWindow w;
    QVERIFY(w.exposed);
    std::unique_ptr<QMenu> menu(w.Text1->createContextMenu());
    const QStringList top = entries(menu.get());
    for (const QString &entry : {u"十六进制样式(&L)"_s, u"复制十六进制(&B)"_s, u"复制字符(&Y)"_s})
        QVERIFY2(top.contains(entry), qPrintable(top.join(u", ")));
    QAction *layout = w.action("hexLayout");
    QVERIFY(layout && layout->menu());
    QCOMPARE(entries(layout->menu()),
             QStringList({u"连续(&C)"_s, u"带偏移和字符(&D)"_s, u"每行 8 字节"_s, u"每行 16 字节"_s,
                          u"每行 32 字节"_s}));
    QVERIFY(w.action("hexLayoutPairs")->isChecked());
    QVERIFY(w.action("dumpWidth16")->isChecked());
    QVERIFY(!w.action("copyHex")->isEnabled());

    QVERIFY(m_pty->write("Kelvora\x01\x02 dump test, two rows"_ba));
    // The 29 bytes are held as two digits each with a space between, none after the last: 3 * 29 -
    // 1 = 86 characters.
    QTRY_COMPARE(w.Text1->size(), 3 * 29 - 1);
    w.action("hexLayoutDump")->trigger();
    QCOMPARE(w.Text1->dumpWidth(), 16);
    QVERIFY(w.action("copyHex")->isEnabled());
    // The arguments are start and end positions in the pair text, not a start and a length. The
    // end 26 lies just past the ninth pair; further down, 3 to 8 covers the second and third
    // pairs.
    w.Text1->setSelection(0, 3 * 9 - 1);
    w.action("copyHex")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"4B 65 6C 76 6F 72 61 01 02"_s);
    w.action("copyCharacters")->trigger();
    // The bytes 01 and 02 have no printable character and are copied as dots.
    QCOMPARE(QGuiApplication::clipboard()->text(), u"Kelvora.."_s);
    // Find takes the selected pairs, not the row they are on.
    w.Text1->setSelection(3, 3 * 3 - 1);
    w.Text1->findChild<QAction *>(u"find"_s)->trigger();
    QLineEdit *field = w.window.findBar().field();
    QCOMPARE(field->text(), u"65 6C"_s);
    field->setText(u"dump"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(w.Text1->selectedBytes(), "dump"_ba);
    w.window.findBar().hide();
    // The text display lays the pairs out as they stand.
    w.Option2->click();
    // A width of 0 means that no dump is laid out. The choice of dump outlives the switch, as the
    // 16 after Option1 shows.
    QCOMPARE(w.Text1->dumpWidth(), 0);
    w.Option1->click();
    QCOMPARE(w.Text1->dumpWidth(), 16);
}

void tst_DumpView::switchingDuringAFloodKeepsEveryByte() {
    RealWindow w;
    QVERIFY(w.exposed);
    w.Text1->followAction()->setChecked(true);
    const QByteArray bytes = pseudoRandomBytes(3 << 20, 11);
    const char *choices[] = {"hexLayoutDump", "dumpWidth8",    "hexLayoutPairs",
                             "dumpWidth32",   "hexLayoutDump", "dumpWidth16"};
    // The 3145728 bytes make twelve parts of 262144; the last part takes any remainder, should the
    // size be changed.
    const qsizetype part = bytes.size() / 12;
    for (int i = 0; i < 12; ++i) {
        QVERIFY(m_pty->write(bytes.sliced(i * part, i == 11 ? bytes.size() - i * part : part)));
        // Twelve rounds go through the six choices twice, so the last two are the dump and then 16
        // per row, which the checks after the loop rely on.
        w.action(choices[i % 6])->trigger();
        // Lets reads and repaints happen between the switches, so that the layout changes while
        // bytes are still coming in.
        QCoreApplication::processEvents();
    }
    // The size counts the pairs alone, so it is the same in whichever layout the flood ends.
    QTRY_COMPARE_WITH_TIMEOUT(w.Text1->size(), 3 * bytes.size() - 1, 60000);
    QCOMPARE(w.Text1->dumpWidth(), 16);
    QCOMPARE(saved(w), referenceDump(16, {bytes}));
    w.action("dumpWidth8")->trigger();
    QCOMPARE(saved(w), referenceDump(8, {bytes}));
    w.action("hexLayoutPairs")->trigger();
    QCOMPARE(saved(w), QString::fromLatin1(bytes.toHex(' ').toUpper()));
}

void tst_DumpView::rememberedAcrossRestart() {
    {
        RealWindow w;
        w.action("hexLayoutDump")->trigger();
        w.action("dumpWidth32")->trigger();
    }
    QFile conf(configFilePath());
    QVERIFY(conf.open(QIODevice::ReadOnly));
    const QByteArray written = conf.readAll();
    QVERIFY2(written.contains("hexLayout=dump") && written.contains("dumpWidth=32"),
             written.constData());
    // Without this the second window could be given values still held in memory, and the test
    // would not show that the file was read.
    resetConfigCache();
    RealWindow w;
    QVERIFY(w.action("hexLayoutDump")->isChecked());
    QVERIFY(w.action("dumpWidth32")->isChecked());
    QCOMPARE(w.Text1->dumpWidth(), 32);
}

// "ABCD" arrives in two reads and lies across the break after byte 7: every
// cell of it is painted, in the pairs and in the characters, and nothing else
// is; the store, the copy and the save stay as they were. The screenshot is
// written to the build folder to be looked at.
void tst_DumpView::aHighlightAcrossReadsAndRows() {
    RealWindow w;
    QVERIFY(w.exposed);
    // Rows of 8: a row of 16 is wider than the area.
    w.action("hexLayoutDump")->trigger();
    w.action("dumpWidth8")->trigger();
    w.action("highlightRules")->trigger();
    auto *rules = w.Text1->findChild<HighlightActions *>()->rulesWindow();
    QVERIFY(rules && rules->isVisible());
    click(rules->findChild<QPushButton *>(u"addHighlight"_s));
    rules->table()->item(0, 2)->setText(u"ABCD"_s);
    const QColor color = rules->rules().at(0).color;
    QCOMPARE(rules->rules().at(0).pattern, u"ABCD"_s);

    // The dots place ABCD at bytes 6 to 9: the first write fills row 0 exactly, and CD opens row
    // 1.
    const QByteArray first = QByteArray(6, '.') + "AB";
    const QByteArray second = "CD" + QByteArray(10, '.');
    QVERIFY(m_pty->write(first));
    // Waiting for the first 8 bytes before writing the rest keeps the two writes from arriving as
    // one read.
    QTRY_COMPARE(w.Text1->size(), 3 * 8 - 1);
    QVERIFY(m_pty->write(second));
    QTRY_COMPARE(w.Text1->size(), 3 * 20 - 1);
    w.window.activateWindow();

    const ReceiveLayout &layout = w.Text1->layout();
    const double cell = QFontMetricsF(w.Text1->font()).horizontalAdvance(QLatin1Char('0'));
    // Gives the colour just inside the top left corner of a byte's cell, where the background
    // shows. The character cell is reached from the first digit by the columns between them. For
    // byte 9, digit is 27, the row is the one starting at 24, and k is 1.
    auto shade = [&](const QImage &image, int byte, bool chars) {
        const qsizetype digit = 3 * byte;
        const ReceiveLayout::Line row = layout.lineAt(byte < 8 ? 0 : 3 * 8 * (byte / 8));
        const ReceiveLayout::DumpColumns c = layout.dumpColumns(row);
        const QRect r = w.Text1->characterRect(digit);
        const int k = byte % 8;
        const double x = chars ? r.left() + (c.chars + k - c.pairColumn(k)) * cell : r.left();
        return image.pixelColor(int(x + 1), r.top() + 1);
    };
    QImage image;
    // Each retry grabs a new image, as the repaint may come after the bytes; the checks below use
    // the image that passed.
    QTRY_VERIFY((image = w.Text1->grab().toImage(), shade(image, 6, false) == color));
    image.save(QStringLiteral(KELVORA_TEST_OUTPUT "/dump-highlight.png"));
    for (int byte : {6, 7, 8, 9}) {
        QCOMPARE(shade(image, byte, false), color);
        QCOMPARE(shade(image, byte, true), color);
    }
    // Bytes 5 and 10 are the dots on either side of the match, so a highlight one cell too wide
    // fails here.
    for (int byte : {5, 10}) {
        QVERIFY(shade(image, byte, false) != color);
        QVERIFY(shade(image, byte, true) != color);
    }
    QCOMPARE(w.Text1->text(), QString::fromLatin1((first + second).toHex(' ').toUpper()));
    QCOMPARE(saved(w), referenceDump(8, {first + second}));
    QFile conf(configFilePath());
    QVERIFY(conf.open(QIODevice::ReadOnly));
    // The rules are stored as JSON inside a quoted value, so each inner quote has a backslash
    // before it in the file.
    QVERIFY(conf.readAll().contains(R"(\"pattern\":\"ABCD\")"));
}

QTEST_MAIN(tst_DumpView)
#include "tst_dumpview.moc"
