#include "window/PortTexts.h"

#include <QCoreApplication>

// The catalogue's context is where these texts were first written.

QString portButtonCaption(bool shownOpen) {
    return shownOpen ? QCoreApplication::translate("PortHandlers", "关闭端口")
                     : QCoreApplication::translate("PortHandlers", "打开端口");
}

QString portNoticeText(PortNotice notice) {
    switch (notice) {
    case PortNotice::Lost:
        return QCoreApplication::translate("PortHandlers", "串口已断开！");
    }
    return {};
}
