#include "capture/CaptureFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#ifdef Q_OS_WIN
#include <io.h>
#include <sys/stat.h>
#endif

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
    default:
        return u"写入出错"_s;
    }
}

CaptureFileOpen openCaptureFile(const QString &path) {
    CaptureFileOpen result;
    if (path.isEmpty()) {
        result.reason = u"没有文件名"_s;
        result.detail = u"no file name"_s;
        return result;
    }
#ifdef Q_OS_WIN
    // Bytes as they come, no CR put before LF; not inherited by children; the
    // name as Windows spells it (UTF-16), whatever the code page.
    result.fd =
        ::_wopen(reinterpret_cast<const wchar_t *>(path.utf16()),
                 _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    const QByteArray name = QFile::encodeName(path);
    result.fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif
    if (result.fd < 0) {
        const int error = errno;
        result.reason = captureErrorReason(error);
        // A folder that is there and takes no new files (/proc) is no missing one.
        if (error == ENOENT && QFileInfo(path).dir().exists())
            result.reason = u"无法在此处创建文件"_s;
        result.detail = QString::fromLocal8Bit(std::strerror(error));
    }
    return result;
}
