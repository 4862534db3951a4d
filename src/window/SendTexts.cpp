#include "window/SendTexts.h"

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
