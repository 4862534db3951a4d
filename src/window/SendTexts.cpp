#include "window/SendTexts.h"

#include "transmit/SendAreaLimit.h"

#include <QCoreApplication>

// The catalogues' contexts are where these texts were first written.

QString sendNoticeText(SendNotice notice) {
    switch (notice) {
    case SendNotice::LineBusy:
        return QCoreApplication::translate("SendHandlers", "正在发送文件，线路忙！");
    case SendNotice::PeriodOutOfRange:
        return QCoreApplication::translate("SendHandlers", "自动发送周期须在0到32767毫秒之间！");
    }
    return {};
}

QString sendAreaRefusalText(qsizetype chars) {
    return QCoreApplication::translate(
               "SendAreaLimit", "文本过长（%1 个字符），发送区最多 %2 "
                                "个字符，未粘贴。较长的内容请用右键菜单的“发送文件(F)…”发送。")
        .arg(chars)
        .arg(SendAreaLimit::kMaxChars);
}
