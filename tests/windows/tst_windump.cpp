// The dump layout and a highlight in the Windows build under Wine, COM1
// mapped to a pty: bytes the device sends in two writes shown as rows, a
// rule's match across them painted in both columns, the rows saved as shown.
// The configuration goes to Qt's test folders, not the prefix's own.

#include "MessageBoxCatcher.h"
#include "PeerLink.h"
#include "WindowDriver.h"
#include "WindowsPlatformCheck.h"
#include "comm/ConfigFile.h"
#include "comm/MSComm.h"
#include "receive/ReceiveArea.h"
#include "window/CaptureActions.h"
#include "window/HighlightActions.h"
#include "window/frmmain.h"

#include <QAction>
#include <QFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class tst_WinDump : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void rowsAndAHighlight();
};

void tst_WinDump::initTestCase() {
    QCOMPARE(windowsPlatformProblem(), QString());
    QStandardPaths::setTestModeEnabled(true);
    cleanupTestCase();
}

void tst_WinDump::cleanupTestCase() {
    QFile::remove(configFilePath());
    resetConfigCache();
}

void tst_WinDump::rowsAndAHighlight() {
    PeerLink device(1);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    QCOMPARE(startWindow(w, catcher), QString());
    auto *Text1 = control<ReceiveArea>(w, "Text1");
    Text1->findChild<QAction *>(u"hexLayoutDump"_s)->trigger();
    Text1->findChild<QAction *>(u"dumpWidth8"_s)->trigger();
    const QColor color(0x40, 0xc0, 0xff);
    Text1->findChild<HighlightActions *>()->useRules({{u"ABCD"_s, false, color, true}});

    QVERIFY(device.write("......AB"));
    QTRY_COMPARE(Text1->size(), 3 * 8 - 1);
    QVERIFY(device.write("CD\r\n"));
    QTRY_COMPARE(Text1->size(), 3 * 12 - 1);
    const QString rows = u"00000000  2E 2E 2E 2E 2E 2E 41 42  |......AB|\n"
                         "00000008  43 44 0D 0A              |CD..|"_s;
    QCOMPARE(Text1->shownText(0, Text1->size()), rows);

    // 'C' in the pairs, on the second row, painted with the rule's colour;
    // a '.' before the match not.
    auto painted = [&](const QImage &image, qsizetype pos) {
        const QRect cell = Text1->characterRect(pos).adjusted(0, 0, 8, 0);
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                if (image.pixelColor(x, y) == color)
                    return true;
            }
        }
        return false;
    };
    // What the screen shows (Wine draws it on the X server).
    auto shown = [&] {
        const QPoint at = Text1->mapTo(&w, QPoint(0, 0));
        return w.screen()
            ->grabWindow(w.winId(), at.x(), at.y(), Text1->width(), Text1->height())
            .toImage();
    };
    QImage image;
    QTRY_VERIFY((image = shown(), painted(image, 3 * 8)));
    QVERIFY(painted(image, 3 * 6));
    QVERIFY(!painted(image, 3 * 5));

    QTemporaryDir dir;
    const QString path = dir.filePath(u"area.txt"_s);
    w.captureActions().saveReceiveAreaTo(path);
    QTRY_VERIFY_WITH_TIMEOUT(!w.captureActions().isSaving(), 30000);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), rows);
    QVERIFY2(catcher.texts().isEmpty(), qPrintable(catcher.texts().join(u" | "_s)));
}

QTEST_MAIN(tst_WinDump)
#include "tst_windump.moc"
