#include "capture/CaptureFile.h"

#include <cerrno>

#include <QCoreApplication>

using namespace Qt::StringLiterals;

QString captureErrorReason(int error) {
    switch (error) {
    case ENOSPC:
        return QCoreApplication::translate("CaptureFile", "磁盘已满");
#ifdef EDQUOT // not on Windows
    case EDQUOT:
        return QCoreApplication::translate("CaptureFile", "超出磁盘配额");
#endif
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("CaptureFile", "没有写入权限");
    case EROFS:
        return QCoreApplication::translate("CaptureFile", "文件系统只读");
    case EISDIR:
        return QCoreApplication::translate("CaptureFile", "这是一个文件夹");
    case ENOENT:
        return QCoreApplication::translate("CaptureFile", "文件夹不存在");
    case ENOTDIR:
        return QCoreApplication::translate("CaptureFile", "路径中有一段不是文件夹");
    case ENAMETOOLONG:
        return QCoreApplication::translate("CaptureFile", "文件名太长");
    case EFBIG:
        return QCoreApplication::translate("CaptureFile", "文件太大");
    case EIO:
        return QCoreApplication::translate("CaptureFile", "磁盘读写出错");
#ifdef ELOOP
    case ELOOP:
        return QCoreApplication::translate("CaptureFile", "符号链接层数过多");
#endif
    case ENXIO:
        return captureNotRegularReason();
    default:
        return QCoreApplication::translate("CaptureFile", "写入出错");
    }
}

QString captureNotRegularReason() {
    return QCoreApplication::translate("CaptureFile", "这不是一个普通文件");
}
