// The window's words for what the layers below report as codes and counts:
// the port and send handlers' notices, the areas' paste refusals, why a file
// cannot be sent, and the notes on a kind of port.

#include "window/FileSendTexts.h"
#include "window/PasteRefusalText.h"
#include "window/PortKindText.h"
#include "window/PortTexts.h"
#include "window/SendTexts.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Compares the window's wording functions with the exact Chinese text expected, without a window
// or a port. Notices, paste refusals and the notes on raw TCP are checked directly, while the file
// refusals and the addresses run from tables, one row per case. The texts are compared whole, so a
// change of wording, punctuation or a limit quoted in a message has to be made here as well.
class tst_HandlerTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void handlerNotices();
    void pasteRefusals();
    void sendFileRefusals_data();
    void sendFileRefusals();
    void addresses_data();
    void addresses();
    void kindNotes();
};

void tst_HandlerTexts::handlerNotices() {
    QCOMPARE(portButtonCaption(true), u"关闭端口"_s);
    QCOMPARE(portButtonCaption(false), u"打开端口"_s);
    QCOMPARE(portNoticeText(PortNotice::Lost), u"串口已断开！"_s);
    QCOMPARE(sendNoticeText(SendNotice::LineBusy), u"正在发送文件，线路忙！"_s);
    QCOMPARE(sendNoticeText(SendNotice::PeriodOutOfRange), u"自动发送周期须在0到32767毫秒之间！"_s);
}

void tst_HandlerTexts::pasteRefusals() {
    // Only the length is passed: the send area's limit of 131072 is part of its message, whereas
    // the receive area's is handed in as the second argument.
    QCOMPARE(sendAreaRefusalText(200000),
             u"文本过长（200000 个字符），发送区最多 131072 个字符，未粘贴。"
             "较长的内容请用右键菜单的“发送文件(F)…”发送。"_s);
    QCOMPARE(receiveAreaRefusalText(200000, 131072),
             u"文本过长（200000 个字符），接收区一次最多粘贴 131072 个字符，未粘贴。"_s);
}

void tst_HandlerTexts::sendFileRefusals_data() {
    QTest::addColumn<SendFileRefusal>("refusal");
    QTest::addColumn<QString>("text");
    using R = SendFileRefusal::Reason;
    // No refusal gives an empty text, so a caller can tell it from a real reason.
    QTest::newRow("none") << SendFileRefusal{R::None, {}} << QString();
    QTest::newRow("another file") << SendFileRefusal{R::AnotherFile, {}} << u"正在发送另一个文件"_s;
    QTest::newRow("port not open") << SendFileRefusal{R::PortNotOpen, {}} << u"串口未打开"_s;
    QTest::newRow("no such file") << SendFileRefusal{R::NoSuchFile, {}} << u"文件不存在"_s;
    QTest::newRow("no permission") << SendFileRefusal{R::NoPermission, {}} << u"没有读取权限"_s;
    QTest::newRow("a folder") << SendFileRefusal{R::IsFolder, {}} << u"这是一个文件夹"_s;
    QTest::newRow("not a regular file")
        << SendFileRefusal{R::NotRegularFile, {}} << u"不是普通文件"_s;
    // A system error has no wording of its own; the detail carried in the refusal is shown
    // unchanged.
    QTest::newRow("EIO") << SendFileRefusal{R::SystemError, u"Input/output error"_s}
                         << u"Input/output error"_s;
}

void tst_HandlerTexts::sendFileRefusals() {
    QFETCH(SendFileRefusal, refusal);
    QFETCH(QString, text);
    QCOMPARE(sendFileRefusalText(refusal), text);
}

void tst_HandlerTexts::addresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *address, const QString &text) {
        // The empty address is a case of its own and gets a readable row name, as its own text
        // would leave the row nameless in the output.
        QTest::newRow(*address ? address : "no address") << QString::fromUtf8(address) << text;
    };
    row("", QString());
    row("/dev/ttyUSB0", u"/dev/ttyUSB0"_s);
    row("rfc2217://lab:2000", u"rfc2217://lab:2000"_s);
    // A raw TCP address stays readable and gains a note, while the rfc2217 one above is shown
    // bare. An unknown scheme is also kept, but marked invalid.
    row("tcp://lab:3000", u"tcp://lab:3000（原始 TCP：串口参数不生效）"_s);
    row("gopher://x:70", u"gopher://x:70（地址无效）"_s);
}

void tst_HandlerTexts::addresses() {
    QFETCH(QString, address);
    QFETCH(QString, text);
    QCOMPARE(serialAddressText(address), text);
}

void tst_HandlerTexts::kindNotes() {
    QCOMPARE(settingsNotAppliedText(), u"（原始 TCP：串口参数不生效）"_s);
    QCOMPARE(linesNotCarriedText(),
             u"原始 TCP 端口（tcp://）不传送控制线和中断；要控制它们请用 rfc2217://"_s);
}

QTEST_GUILESS_MAIN(tst_HandlerTexts)
#include "tst_handlertexts.moc"
