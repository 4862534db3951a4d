/*
 * Words the refusals of pastes that are too long, giving the length offered and the limit.
 */
#include "window/PasteRefusalText.h"

#include "transmit/SendAreaLimit.h"

#include <QCoreApplication>

// The catalogues' contexts are where these texts were first written.

QString sendAreaRefusalText(qsizetype chars) {
    // Each arg() fills the lowest marker left, so the length must come before the limit.
    return QCoreApplication::translate(
               "SendAreaLimit", "文本过长（%1 个字符），发送区最多 %2 "
                                "个字符，未粘贴。较长的内容请用右键菜单的“发送文件(F)…”发送。")
        .arg(chars)
        .arg(SendAreaLimit::kMaxChars);
}

QString receiveAreaRefusalText(qsizetype chars, qsizetype maxChars) {
    return QCoreApplication::translate(
               "ReceiveArea", "文本过长（%1 个字符），接收区一次最多粘贴 %2 个字符，未粘贴。")
        .arg(chars)
        .arg(maxChars);
}
