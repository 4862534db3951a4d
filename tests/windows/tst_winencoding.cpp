// GB18030 through the real window of the Windows build under Wine, COM1
// mapped to a pty: Wine has no code page 54936, so this is the code page 936
// (GBK) path. A character cut between two writes of the device shows whole
// in the text display, and a text send goes out in GBK.

#include "MessageBoxCatcher.h"
#include "PeerLink.h"
#include "WindowDriver.h"
#include "WindowsPlatformCheck.h"
#include "comm/Gb18030Codec.h"
#include "comm/MSComm.h"
#include "receive/ReceiveArea.h"
#include "window/ReceiveViewActions.h"
#include "window/frmmain.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class tst_WinEncoding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void gbkBothWays();
};

void tst_WinEncoding::initTestCase() {
    QCOMPARE(windowsPlatformProblem(), QString());
    qInfo("GB18030 through %s", qPrintable(gb18030Converter()));
}

void tst_WinEncoding::gbkBothWays() {
    PeerLink device(1);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    QCOMPARE(startWindow(w, catcher), QString());
    // Not from the menu, which would write Kelvora.conf into the shared prefix.
    w.viewActions().useEncoding(TextEncoding::Gb18030);
    QVERIFY(w.viewActions().gb18030Action()->isChecked());
    click(control<QRadioButton>(w, "Option2"));

    // 温度25℃，！ cut inside 度 and inside ℃.
    const QByteArray bytes = QByteArray::fromHex("cec2b6c83235a1e6a3aca3a1");
    auto *Text1 = control<ReceiveArea>(w, "Text1");
    QVERIFY(device.write(bytes.left(3)));
    QTRY_COMPARE(Text1->text(), u"温"_s);
    QVERIFY(device.write(bytes.sliced(3, 4)));
    QTRY_COMPARE(Text1->text(), u"温度25"_s);
    QVERIFY(device.write(bytes.sliced(7)));
    QTRY_COMPARE(Text1->text(), u"温度25℃，！"_s);

    click(control<QRadioButton>(w, "Option4"));
    control<QLineEdit>(w, "Text2")->setText(u"中文"_s);
    click(control<QPushButton>(w, "Command2"));
    QVERIFY2(catcher.texts().isEmpty(), qPrintable(catcher.texts().join(u" | "_s)));
    QCOMPARE(device.read(4, 10s), QByteArray::fromHex("d6d0cec4"));
}

QTEST_MAIN(tst_WinEncoding)
#include "tst_winencoding.moc"
