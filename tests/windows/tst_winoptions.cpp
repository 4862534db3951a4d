// The options of "Kelvora 选项" in the Windows build under Wine, on Qt's
// Windows platform, with COM1 mapped to a pty: the window grows with a
// maximise button, Text1 has its scroll bar, the open button applies the
// lists (read back on the pty), Enter sends, and a restart restores COM1 at
// 115200 in text mode. Kelvora.conf goes to Qt's test folder, emptied before
// and after, so the shared Wine prefix keeps no options.

#include "MessageBoxCatcher.h"
#include "PeerLink.h"
#include "WindowDriver.h"
#include "WindowsPlatformCheck.h"
#include "comm/ConfigFile.h"
#include "comm/ConfigKeys.h"
#include "comm/MSComm.h"
#include "receive/ReceiveArea.h"
#include "transmit/SendHistory.h"
#include "window/SendActions.h"
#include "window/WindowOptions.h"
#include "window/frmmain.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>

#include <windows.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class tst_WinOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void optionsOnCom1();

private:
    void forgetOptions();
};

void tst_WinOptions::forgetOptions() {
    QFile::remove(configFilePath());
    QFile::remove(SendHistory::defaultPath());
    resetConfigCache();
}

void tst_WinOptions::initTestCase() {
    QCOMPARE(windowsPlatformProblem(), QString());
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(configFilePath().contains(u"qttest"_s), qPrintable(configFilePath()));
    forgetOptions();
}

void tst_WinOptions::cleanupTestCase() {
    forgetOptions();
}

void tst_WinOptions::optionsOnCom1() {
    for (const BoolKey *key : {&ConfigKeys::windowResizable, &ConfigKeys::viewScrollBar,
                               &ConfigKeys::portApplyListsOnOpen, &ConfigKeys::windowRestoreLast,
                               &ConfigKeys::sendEnterSends})
        QVERIFY(setConfigValue(*key, true));
    PeerLink device(1);
    {
        frmmain w(new MSComm);
        MessageBoxCatcher catcher;
        QCOMPARE(startWindow(w, catcher), QString());
        QCOMPARE(PeerLink::lineSettings(1), u"9600,N,8,1"_s);

        // A sizable border and a maximise button, as Windows has them.
        const LONG style = GetWindowLongW(HWND(w.winId()), GWL_STYLE);
        QVERIFY2((style & WS_THICKFRAME) && (style & WS_MAXIMIZEBOX),
                 qPrintable(QString::number(style, 16)));
        auto *text1 = control<ReceiveArea>(w, "Text1");
        const QSize text1Size = text1->geometry().size();
        w.resize(1000, 700);
        QTRY_COMPARE(text1->geometry().size(), text1Size + QSize(298, 289));
        QVERIFY(text1->scrollBarShown());

        auto *command1 = control<QPushButton>(w, "Command1");
        click(command1);
        control<QComboBox>(w, "Combo2")->setEditText(u"115200"_s);
        click(command1);
        QCOMPARE(displayState(w), u"open"_s);
        QCOMPARE(PeerLink::lineSettings(1), u"115200,N,8,1"_s);

        w.sendActions().setLineEnd(LineEnd::CrLf, false);
        click(control<QRadioButton>(w, "Option2"));
        click(control<QRadioButton>(w, "Option4"));
        auto *text2 = control<QLineEdit>(w, "Text2");
        text2->setFocus();
        text2->setText(u"AT"_s);
        QTest::keyClick(text2, Qt::Key_Return);
        QCOMPARE(device.read(4, 10s), "AT\r\n"_ba);
        QVERIFY2(catcher.texts().isEmpty(), qPrintable(catcher.texts().join(u" | "_s)));
        w.close();
    }

    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    QCOMPARE(startWindow(w, catcher), QString());
    QVERIFY2(catcher.texts().isEmpty(), qPrintable(catcher.texts().join(u" | "_s)));
    QCOMPARE(PeerLink::lineSettings(1), u"115200,N,8,1"_s);
    QCOMPARE(control<QComboBox>(w, "Combo2")->currentText(), u"115200"_s);
    QVERIFY(control<QRadioButton>(w, "Option2")->isChecked());
    QVERIFY(control<QRadioButton>(w, "Option4")->isChecked());
    QCOMPARE(control<QLineEdit>(w, "Text2")->text(), u"AT"_s);
    QTRY_COMPARE(w.size(), QSize(1000, 700));
    QVERIFY(device.write("ok\r\n"));
    QTRY_COMPARE(receiveAreaText(w), u"ok\r\n"_s);
}

QTEST_MAIN(tst_WinOptions)
#include "tst_winoptions.moc"
