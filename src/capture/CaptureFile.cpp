/*
 * Turns an errno value into the Chinese reason shown to the user, with a general write error for
 * values not listed.
 */
#include "capture/CaptureFile.h"

#include <cerrno>

using namespace Qt::StringLiterals;

QString captureErrorReason(int error) {
    switch (error) {
    case ENOSPC:
        return u"磁盘已满"_s;
#ifdef EDQUOT // not on Windows
    case EDQUOT:
        return u"超出磁盘配额"_s;
#endif
    case EACCES:
    case EPERM:
        return u"没有写入权限"_s;
    case EROFS:
        return u"文件系统只读"_s;
    case EISDIR:
        return u"这是一个文件夹"_s;
    case ENOENT:
        return u"文件夹不存在"_s;
    case ENOTDIR:
        return u"路径中有一段不是文件夹"_s;
    case ENAMETOOLONG:
        return u"文件名太长"_s;
    case EFBIG:
        return u"文件太大"_s;
    case EIO:
        return u"磁盘读写出错"_s;
#ifdef ELOOP
    case ELOOP:
        return u"符号链接层数过多"_s;
#endif
    // Opening a FIFO for writing without blocking fails with ENXIO when no reader has it open,
    // hence the reason for a file that is not regular.
    case ENXIO:
        return captureNotRegularReason();
    default:
        return u"写入出错"_s;
    }
}

QString captureNotRegularReason() {
    return u"这不是一个普通文件"_s;
}
