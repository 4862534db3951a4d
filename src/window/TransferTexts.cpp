/*
 * Turns a transfer's state into the texts the user reads: the window title, the progress lines,
 * the one-line summary and the longer message at the end. The functions keep no state and work
 * from the session and the reason the port gave, if any. The message is built on the summary, and
 * the summary on the title, so the wording of an end is the same wherever it appears.
 */
#include "window/TransferTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>

using namespace Qt::StringLiterals;
using transfer::TransferEnd;

namespace {
// Protocol names are the same in every language and so are not translated.
QString protocolName(TransferProtocol protocol) {
    switch (protocol) {
    case TransferProtocol::Xmodem:
        return u"XMODEM"_s;
    case TransferProtocol::Xmodem1K:
        return u"XMODEM-1K"_s;
    case TransferProtocol::Ymodem:
        return u"YMODEM"_s;
    case TransferProtocol::Zmodem:
        return u"ZMODEM"_s;
    }
    return {};
}

// A receiver names the file by where it writes it; the name is what counts.
QString shownName(const QString &fileName) {
    return QFileInfo(fileName).fileName();
}

// Steps of 1024 with one decimal, except for bytes, where the fraction is cut off: 1023.9 gives
// 1023 B, 1536 gives 1.5 KB.
QString sizeText(double bytes) {
    if (bytes < 1024)
        return u"%1 B"_s.arg(qint64(bytes));
    if (bytes < 1024 * 1024)
        return u"%1 KB"_s.arg(bytes / 1024, 0, 'f', 1);
    return u"%1 MB"_s.arg(bytes / (1024 * 1024), 0, 'f', 1);
}

QString nativeList(const QStringList &paths) {
    QStringList shown;
    for (const QString &path : paths)
        shown.append(QDir::toNativeSeparators(path));
    return shown.join(u"\n"_s);
}

// The session's own account of its end, without regard to the port. The detail goes only into the
// ends that name something; for a file error it is shown as a path with the platform's separators.
QString endText(const transfer::TransferSession &session, bool sending) {
    const QString detail = session.detail();
    switch (session.end()) {
    case TransferEnd::None:
        return {};
    case TransferEnd::Done:
        return QCoreApplication::translate("TransferTexts", "完成");
    case TransferEnd::NoStart:
        // The same timeout reads differently by direction: a sender waits for the other side to
        // receive, a receiver for it to send.
        return sending ? QCoreApplication::translate("TransferTexts", "对方没有开始接收")
                       : QCoreApplication::translate("TransferTexts", "对方没有开始发送");
    case TransferEnd::TooManyRetries:
        return QCoreApplication::translate("TransferTexts", "重试次数过多，传输失败");
    case TransferEnd::CancelledHere:
        return QCoreApplication::translate("TransferTexts", "已取消");
    case TransferEnd::CancelledByPeer:
        return QCoreApplication::translate("TransferTexts", "对方取消了传输");
    case TransferEnd::FileError:
        return QCoreApplication::translate("TransferTexts", "读写文件失败（%1）")
            .arg(QDir::toNativeSeparators(detail));
    case TransferEnd::NameRefused:
        return QCoreApplication::translate("TransferTexts", "收到的文件名不能安全使用（%1）")
            .arg(detail);
    case TransferEnd::NoSpace:
        return QCoreApplication::translate("TransferTexts", "文件夹空间不足（%1）").arg(detail);
    case TransferEnd::Oversize:
        return QCoreApplication::translate("TransferTexts", "对方发送的数据超过了它声明的大小");
    case TransferEnd::ProtocolError:
        return QCoreApplication::translate("TransferTexts", "对方违反了协议");
    case TransferEnd::SomeSkipped:
        return QCoreApplication::translate("TransferTexts", "部分文件被跳过");
    }
    return {};
}
} // namespace

QString transferTitle(TransferProtocol protocol, bool sending) {
    return (sending ? QCoreApplication::translate("TransferTexts", "%1 发送")
                    : QCoreApplication::translate("TransferTexts", "%1 接收"))
        .arg(protocolName(protocol));
}

// Gives five lines in every case, so the label keeps its height. fileMs is the time spent on the
// current file, not on the whole batch.
QString transferProgressText(const transfer::TransferProgress &progress, qint64 fileMs) {
    QStringList lines;
    lines.append(QCoreApplication::translate("TransferTexts", "文件：%1")
                     .arg(progress.fileName.isEmpty()
                              ? QCoreApplication::translate("TransferTexts", "（等待对方）")
                              : shownName(progress.fileName)));
    // A negative total means that the size is not known; zero is a real size, that of an empty
    // file.
    lines.append(progress.bytesTotal >= 0
                     ? QCoreApplication::translate("TransferTexts", "已传输：%1 / %2 字节")
                           .arg(progress.bytesDone)
                           .arg(progress.bytesTotal)
                     : QCoreApplication::translate("TransferTexts", "已传输：%1 字节")
                           .arg(progress.bytesDone));
    // With 20,480 bytes done in 4,000 ms the rate is 5,120 bytes a second, shown as 5.0 KB/s. No
    // time elapsed gives a rate of 0 instead of a division by zero.
    const double rate = fileMs > 0 ? double(progress.bytesDone) * 1000.0 / double(fileMs) : 0;
    lines.append(QCoreApplication::translate("TransferTexts", "速率：%1/s").arg(sizeText(rate)));
    lines.append(QCoreApplication::translate("TransferTexts", "重试：%1").arg(progress.retries));
    // At that rate, a total of 61,440 bytes leaves 40,960, or about 8 seconds. The lower bound of
    // 0 covers a peer that sends more than it declared, and a rate of 0 leaves the time unknown.
    if (progress.bytesTotal >= 0 && rate > 0)
        lines.append(QCoreApplication::translate("TransferTexts", "剩余时间：约 %1 秒")
                         .arg(qint64(std::llround(
                             double(std::max<qint64>(0, progress.bytesTotal - progress.bytesDone)) /
                             rate))));
    else
        lines.append(QCoreApplication::translate("TransferTexts", "剩余时间：未知"));
    return lines.join(u'\n');
}

QString transferSummary(TransferProtocol protocol, bool sending,
                        const transfer::TransferSession &session, TransferStop stop) {
    QString how;
    // A port that closed or was lost outranks the session's own end, which would only say that it
    // was cancelled.
    switch (stop) {
    case TransferStop::None:
        how = endText(session, sending);
        break;
    case TransferStop::PortClosed:
        how = QCoreApplication::translate("TransferTexts", "串口已关闭，传输中止");
        break;
    case TransferStop::PortLost:
        how = QCoreApplication::translate("TransferTexts", "串口已断开，传输中止");
        break;
    }
    const int files = int(session.completedFiles().size());
    // Both values go in with one call, so a percent sign in a file name inside the second is not
    // taken for a place to fill.
    QString line = QCoreApplication::translate("TransferTexts", "%1：%2")
                       .arg(transferTitle(protocol, sending), how);
    // Files are counted for a receive even when it failed, as those completed earlier in the batch
    // are kept. Two files received without trouble read as “ZMODEM 接收：完成，收到 2 个文件”.
    if (!sending && files > 0)
        line += QCoreApplication::translate("TransferTexts", "，收到 %1 个文件").arg(files);
    return line;
}

// Empty when all went well, which tells the caller to show no box. An end with some files skipped
// does get a message.
QString transferMessage(TransferProtocol protocol, bool sending, const QString &target,
                        const transfer::TransferSession &session, TransferStop stop) {
    if (stop == TransferStop::None && session.end() == TransferEnd::Done)
        return {};
    QString text = transferSummary(protocol, sending, session, stop) + u"。"_s;
    const transfer::TransferProgress &progress = session.progress();
    if (!progress.fileName.isEmpty())
        text += u"\n"_s +
                (sending ? QCoreApplication::translate("TransferTexts", "“%1”已发送 %2 字节。")
                         : QCoreApplication::translate("TransferTexts", "“%1”已收到 %2 字节。"))
                    .arg(shownName(progress.fileName))
                    .arg(progress.bytesDone);
    // The target is named only where the place itself may be the cause, such as a full disk or a
    // folder that cannot be written.
    const bool place =
        session.end() == TransferEnd::FileError || session.end() == TransferEnd::NoSpace;
    if (!sending && place && !target.isEmpty())
        text += u"\n"_s + QCoreApplication::translate("TransferTexts", "接收位置：%1")
                              .arg(QDir::toNativeSeparators(target));
    if (!sending && !session.completedFiles().isEmpty())
        text += u"\n"_s + QCoreApplication::translate("TransferTexts", "已完整收到：\n%1")
                              .arg(nativeList(session.completedFiles()));
    // Asked in both directions; a session that left no unfinished file adds nothing.
    if (!session.partFiles().isEmpty())
        text += u"\n"_s + QCoreApplication::translate("TransferTexts", "未完成的文件保留为：\n%1")
                              .arg(nativeList(session.partFiles()));
    return text;
}
