#include "window/CommFailureText.h"

#include "comm/SerialControl.h"

#include <QCoreApplication>

QString commFailureText(const CommFailure &failure) {
    const int number = failure.number;
    switch (failure.situation) {
    case CommSituation::Probe:
        break;
    case CommSituation::SetUp:
        if (number == CommErrorNumber::InvalidPropertyValue ||
            number == CommErrorNumber::SettingRefused)
            return QCoreApplication::translate("CommMessages", "串口参数无效！");
        break;
    case CommSituation::ManualSend:
        if (number == CommErrorNumber::PortNotOpen)
            return QCoreApplication::translate("CommMessages", "串口未打开！");
        if (number == CommErrorNumber::OutputBufferFull)
            return QCoreApplication::translate("CommMessages", "发送缓冲区已满！");
        return QCoreApplication::translate("CommMessages", "其它错误");
    }
    switch (number) {
    case CommErrorNumber::NoSuchPort:
        return QCoreApplication::translate("CommMessages", "串口不存在！");
    case CommErrorNumber::PortAlreadyOpen:
        return QCoreApplication::translate("CommMessages", "串口已打开！");
    default:
        return QCoreApplication::translate("CommMessages", "其它错误");
    }
}
