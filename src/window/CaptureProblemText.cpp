#include "window/CaptureProblemText.h"

#include <QCoreApplication>

namespace {
// The catalogues' contexts are where these texts were first written.
QString file(const char *text) {
    return QCoreApplication::translate("CaptureFile", text);
}
QString save(const char *text) {
    return QCoreApplication::translate("TextSaveJob", text);
}
} // namespace

QString captureProblemText(CaptureProblem problem) {
    switch (problem) {
    case CaptureProblem::None:
        return {};
    case CaptureProblem::DiskFull:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "磁盘已满"));
    case CaptureProblem::QuotaExceeded:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "超出磁盘配额"));
    case CaptureProblem::NoPermission:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "没有写入权限"));
    case CaptureProblem::ReadOnlyFileSystem:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "文件系统只读"));
    case CaptureProblem::IsFolder:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "这是一个文件夹"));
    case CaptureProblem::NoFolder:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "文件夹不存在"));
    case CaptureProblem::NotAFolderInPath:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "路径中有一段不是文件夹"));
    case CaptureProblem::NameTooLong:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "文件名太长"));
    case CaptureProblem::FileTooLarge:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "文件太大"));
    case CaptureProblem::DiskError:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "磁盘读写出错"));
    case CaptureProblem::TooManyLinks:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "符号链接层数过多"));
    case CaptureProblem::WriteError:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "写入出错"));
    case CaptureProblem::NotRegularFile:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "这不是一个普通文件"));
    case CaptureProblem::CannotCreateHere:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "无法在此处创建文件"));
    case CaptureProblem::ForeignLink:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "这是他人在公共文件夹中放置的符号链接"));
    case CaptureProblem::NoFileName:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "没有文件名"));
    case CaptureProblem::NameNotInEncoding:
        return file(QT_TRANSLATE_NOOP("CaptureFile", "文件名无法用系统的编码表示"));
    case CaptureProblem::DeletedOrMoved:
        return QCoreApplication::translate("CaptureWriter", "文件已被删除或移走");
    case CaptureProblem::DiskTooSlow:
        return QCoreApplication::translate("CaptureRecorder", "磁盘写入跟不上接收的数据");
    case CaptureProblem::CannotCreateFile:
        return save(QT_TRANSLATE_NOOP("TextSaveJob", "无法创建文件"));
    case CaptureProblem::SaveWriteFailed:
        return save(QT_TRANSLATE_NOOP("TextSaveJob", "写入失败"));
    case CaptureProblem::CannotFinishSave:
        return save(QT_TRANSLATE_NOOP("TextSaveJob", "无法完成保存"));
    }
    return {};
}

QString captureProblemText(CaptureProblem problem, const QString &detail) {
    const QString words = captureProblemText(problem);
    return detail.isEmpty()
               ? words
               : QCoreApplication::translate("TextSaveJob", "%1（%2）").arg(words, detail);
}
