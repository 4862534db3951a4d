#include "window/FileSendTexts.h"

#include <QCoreApplication>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
QString sizeText(double bytes) {
    if (bytes < 1024)
        return u"%1 B"_s.arg(qint64(bytes));
    if (bytes < 1024 * 1024)
        return u"%1 KB"_s.arg(bytes / 1024, 0, 'f', 1);
    if (bytes < 1024.0 * 1024 * 1024)
        return u"%1 MB"_s.arg(bytes / (1024 * 1024), 0, 'f', 1);
    return u"%1 GB"_s.arg(bytes / (1024.0 * 1024 * 1024), 0, 'f', 2);
}
} // namespace

QString sendFileRefusalText(const SendFileRefusal &refusal) {
    using Reason = SendFileRefusal::Reason;
    // The catalogues' contexts are where these texts were first written.
    switch (refusal.reason) {
    case Reason::None:
        return {};
    case Reason::AnotherFile:
        return QCoreApplication::translate("FileSender", "正在发送另一个文件");
    case Reason::PortNotOpen:
        return QCoreApplication::translate("FileSender", "串口未打开");
    case Reason::NoSuchFile:
        return QCoreApplication::translate("SendFileOpen", "文件不存在");
    case Reason::NoPermission:
        return QCoreApplication::translate("SendFileOpen", "没有读取权限");
    case Reason::IsFolder:
        return QCoreApplication::translate("SendFileOpen", "这是一个文件夹");
    case Reason::NotRegularFile:
        return QCoreApplication::translate("SendFileOpen", "不是普通文件");
    case Reason::SystemError:
        return refusal.detail;
    }
    return {};
}

QString fileSendMessage(FileSender::Outcome outcome, qint64 sent, qint64 total,
                        const QString &detail) {
    const QString counted =
        QCoreApplication::translate("FileSendTexts", "已发送 %1 字节，共 %2 字节。")
            .arg(sent)
            .arg(total);
    switch (outcome) {
    case FileSender::Outcome::Done:
        return {};
    case FileSender::Outcome::Cancelled:
        return QCoreApplication::translate("FileSendTexts", "已取消发送文件：%1").arg(counted);
    case FileSender::Outcome::PortClosed:
        return QCoreApplication::translate("FileSendTexts", "串口已关闭，文件发送中止：%1")
            .arg(counted);
    case FileSender::Outcome::PortLost:
        return QCoreApplication::translate("FileSendTexts", "串口已断开，文件发送中止：%1")
            .arg(counted);
    case FileSender::Outcome::ReadFailed:
        return QCoreApplication::translate("FileSendTexts", "读取文件失败（%1），文件发送中止：%2")
            .arg(detail, counted);
    case FileSender::Outcome::WriteFailed:
        return QCoreApplication::translate("FileSendTexts", "写入串口失败（%1），文件发送中止：%2")
            .arg(detail, counted);
    case FileSender::Outcome::FileShrank:
        return QCoreApplication::translate("FileSender",
                                           "文件在发送中变短：已发送 %1 字节，原为 %2 字节。")
            .arg(sent)
            .arg(total);
    case FileSender::Outcome::FileGrew:
        return QCoreApplication::translate(
                   "FileSender", "文件在发送中变长：已发送开始时的 %1 字节，之后增加的内容未发送。")
            .arg(sent);
    }
    return {};
}

QString fileSendProgressText(qint64 sent, qint64 total, qint64 elapsedMs) {
    QString text = QCoreApplication::translate("FileSendTexts", "已发送 %1 / %2")
                       .arg(sizeText(double(sent)), sizeText(double(total)));
    if (elapsedMs <= 0 || sent <= 0)
        return text;
    const double rate = double(sent) * 1000.0 / double(elapsedMs);
    text += QCoreApplication::translate("FileSendTexts", "，%1/s").arg(sizeText(rate));
    if (total > sent)
        text += QCoreApplication::translate("FileSendTexts", "，剩余约 %1 秒")
                    .arg(qint64(std::llround(double(total - sent) / rate)));
    return text;
}
