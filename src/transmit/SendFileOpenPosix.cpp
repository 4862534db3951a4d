#include "transmit/SendFileOpen.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
SendFileRefusal refusalOf(int error) {
    using Reason = SendFileRefusal::Reason;
    switch (error) {
    case ENOENT:
        return {Reason::NoSuchFile, {}};
    case EACCES:
    case EPERM:
        return {Reason::NoPermission, {}};
    case EISDIR:
        return {Reason::IsFolder, {}};
    default:
        return {Reason::SystemError, QString::fromLocal8Bit(std::strerror(error))};
    }
}
} // namespace

bool openFileToSend(QFile &file, const QString &path, SendFileRefusal *refusal) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *refusal = refusalOf(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        *refusal = refusalOf(error);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        *refusal = {folder ? SendFileRefusal::Reason::IsFolder
                           : SendFileRefusal::Reason::NotRegularFile,
                    {}};
        return false;
    }
    // Reads of a regular file do not wait for O_NONBLOCK anyway; cleared so
    // that none can end early on a file system that honours it.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *refusal = {SendFileRefusal::Reason::SystemError, file.errorString()};
        return false;
    }
    return true;
}
