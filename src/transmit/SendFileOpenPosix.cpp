#include "transmit/SendFileOpen.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
QString reasonOf(int error) {
    switch (error) {
    case ENOENT:
        return QCoreApplication::translate("SendFileOpen", "文件不存在");
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("SendFileOpen", "没有读取权限");
    case EISDIR:
        return QCoreApplication::translate("SendFileOpen", "这是一个文件夹");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}
} // namespace

bool openFileToSend(QFile &file, const QString &path, QString *reason) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *reason = reasonOf(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        *reason =
            folder ? reasonOf(EISDIR) : QCoreApplication::translate("SendFileOpen", "不是普通文件");
        return false;
    }
    // Reads of a regular file do not wait for O_NONBLOCK anyway; cleared so
    // that none can end early on a file system that honours it.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *reason = file.errorString();
        return false;
    }
    return true;
}
