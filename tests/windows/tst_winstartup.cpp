// The real window of the Windows build under Wine, on Qt's Windows platform
// (Xvfb gives Wine its display), with COM1 mapped to a pty: start-up opens
// COM1 at 9600,N,8,1 as the pty reads it back, what the device sends shows in
// Text1, and what is typed into Text2 goes out with the manual-send button.

#include "MessageBoxCatcher.h"
#include "PeerLink.h"
#include "WindowDriver.h"
#include "WindowsPlatformCheck.h"
#include "comm/MSComm.h"
#include "window/frmmain.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class tst_WinStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void startsOnCom1AndCarriesBothWays();
};

void tst_WinStartup::initTestCase() {
    QCOMPARE(windowsPlatformProblem(), QString());
}

void tst_WinStartup::startsOnCom1AndCarriesBothWays() {
    PeerLink device(1);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    QCOMPARE(startWindow(w, catcher), QString());
    QVERIFY2(catcher.texts().isEmpty(), qPrintable(catcher.texts().join(u" | "_s)));
    QCOMPARE(w.state().intOpenPort, qint16(1));
    QCOMPARE(PeerLink::lineSettings(1), u"9600,N,8,1"_s);

    // From the device to the receive area, shown in hex as it starts.
    const QByteArray fromDevice = u"hello from COM1 你好\r\n"_s.toUtf8();
    QVERIFY(device.write(fromDevice));
    const QString shown = QString::fromLatin1(fromDevice.toHex(' ').toUpper());
    QTRY_VERIFY2(receiveAreaText(w).contains(shown), qPrintable(receiveAreaText(w)));

    // Typed into Text2 as text, sent with the button.
    auto *text2 = control<QLineEdit>(w, "Text2");
    auto *send = control<QPushButton>(w, "Command2");
    auto *asText = control<QRadioButton>(w, "Option4");
    QVERIFY(text2 && send && asText);
    click(asText);
    QVERIFY(asText->isChecked());
    text2->clear();
    QTest::keyClicks(text2, u"typed in Text2"_s);
    QCOMPARE(text2->text(), u"typed in Text2"_s);
    click(send);
    QVERIFY2(catcher.texts().isEmpty(), qPrintable(catcher.texts().join(u" | "_s)));
    QCOMPARE(device.read(14, 10s), "typed in Text2"_ba);

    // The Chinese captions come out in a face that has them.
    auto *label = control<QLabel>(w, "Label1");
    QVERIFY(label);
    const QFontInfo face(label->font());
    QVERIFY2(QFontMetrics(label->font()).inFontUcs4(label->text().toUcs4().value(0)),
             qPrintable(face.family()));

    // The receive area in Consolas rather than the system's Courier New, at
    // the size of the window's other texts or larger.
    auto *text1 = w.findChild<QWidget *>(u"Text1"_s);
    QVERIFY(text1);
    const QFontInfo area(text1->font());
    QVERIFY2(area.family() == u"Consolas"_s && area.fixedPitch(),
             qPrintable(u"%1, fixed pitch %2"_s.arg(area.family()).arg(area.fixedPitch())));
    QVERIFY2(area.pointSizeF() >= QFontInfo(label->font()).pointSizeF() - 0.5,
             qPrintable(u"%1 pt beside %2 pt"_s.arg(area.pointSizeF())
                            .arg(QFontInfo(label->font()).pointSizeF())));
}

QTEST_MAIN(tst_WinStartup)
#include "tst_winstartup.moc"
