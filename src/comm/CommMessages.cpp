/*
 * Picks the message by situation first and then by error number: a case that breaks out of the
 * first switch goes on to the shared second one, while a failed manual send is answered in full by
 * the first.
 */
#include "comm/CommMessages.h"

#include "comm/SerialControl.h"

#include <cstdio>

using namespace Qt::StringLiterals;

QString commMessage(CommSituation situation, int number) {
    switch (situation) {
    case CommSituation::Probe:
        break;
    case CommSituation::SetUp:
        if (number == CommErrorNumber::InvalidPropertyValue ||
            number == CommErrorNumber::SettingRefused)
            return u"串口参数无效！"_s;
        break;
    case CommSituation::ManualSend:
        if (number == CommErrorNumber::PortNotOpen)
            return u"串口未打开！"_s;
        if (number == CommErrorNumber::OutputBufferFull)
            return u"发送缓冲区已满！"_s;
        return u"其它错误"_s;
    }
    switch (number) {
    case CommErrorNumber::NoSuchPort:
        return u"串口不存在！"_s;
    case CommErrorNumber::PortAlreadyOpen:
        return u"串口已打开！"_s;
    default:
        return u"其它错误"_s;
    }
}

void writeStderrLine(const QString &detail) {
    const QByteArray line = "kelvora: "_ba + detail.toUtf8() + '\n';
    // Written with its length in one call, so a NUL in detail does not cut the line short.
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
