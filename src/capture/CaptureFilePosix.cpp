#include "capture/CaptureFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// A file that appears, goes or turns into a link between the look and the
// open is looked at again, a few times.
constexpr int kAttempts = 4;

CaptureFileOpen refused(CaptureProblem problem, const QString &detail) {
    CaptureFileOpen result;
    result.problem = problem;
    result.detail = detail;
    return result;
}

CaptureFileOpen failedWith(int error, const QString &path) {
    CaptureFileOpen result =
        refused(captureProblemOfErrno(error), QString::fromLocal8Bit(std::strerror(error)));
    // A folder that is there and takes no new files (/proc) is no missing one.
    if (error == ENOENT && QFileInfo(path).dir().exists())
        result.problem = CaptureProblem::CannotCreateHere;
    if (error == ENXIO)
        result.detail = u"not a regular file"_s;
    return result;
}

CaptureFileOpen notRegular() {
    return refused(CaptureProblem::NotRegularFile, u"not a regular file"_s);
}

// The kernel's protected-symlinks rule, which root is not under when the
// system leaves it off: a link in a sticky world-writable folder is followed
// only when its owner is the one following it or the folder's owner.
bool isForeignLinkInSharedFolder(const QByteArray &name, const struct stat &link) {
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : name.left(slash);
    struct stat dir {};
    if (::stat(folder.constData(), &dir) != 0)
        return false;
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return shared && link.st_uid != dir.st_uid && link.st_uid != ::geteuid();
}

enum class Kind { New, Regular, NewThroughLink, RegularThroughLink };

struct Look {
    Kind kind = Kind::New;
    CaptureFileOpen problem; // refused() when refused
};

Look look(const QByteArray &name, const QString &path) {
    Look result;
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return result; // new, or creating it tells why not
    bool link = false;
    if (S_ISLNK(st.st_mode)) {
        if (isForeignLinkInSharedFolder(name, st)) {
            result.problem =
                refused(CaptureProblem::ForeignLink, u"a symbolic link of another user in a sticky "
                                                     "world-writable folder"_s);
            return result;
        }
        link = true;
        if (::stat(name.constData(), &st) != 0) {
            if (errno == ENOENT)
                result.kind = Kind::NewThroughLink;
            else
                result.problem = failedWith(errno, path);
            return result;
        }
    }
    if (S_ISDIR(st.st_mode))
        result.problem = failedWith(EISDIR, path);
    else if (!S_ISREG(st.st_mode))
        result.problem = notRegular();
    else
        result.kind = link ? Kind::RegularThroughLink : Kind::Regular;
    return result;
}

bool encodeName(const QString &path, QByteArray *name, CaptureFileOpen *problem) {
    if (path.isEmpty()) {
        *problem = refused(CaptureProblem::NoFileName, u"no file name"_s);
        return false;
    }
    *name = QFile::encodeName(path);
    if (QFile::decodeName(*name) != path) {
        *problem = refused(CaptureProblem::NameNotInEncoding,
                           u"the name is not valid in the system's encoding"_s);
        return false;
    }
    return true;
}
} // namespace

CaptureFileOpen checkCapturePath(const QString &path) {
    QByteArray name;
    CaptureFileOpen problem;
    if (!encodeName(path, &name, &problem))
        return problem;
    return look(name, path).problem;
}

CaptureFileOpen openCaptureFile(const QString &path) {
    QByteArray name;
    CaptureFileOpen problem;
    if (!encodeName(path, &name, &problem))
        return problem;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const Look seen = look(name, path);
        if (seen.problem.refused())
            return seen.problem;
        // Not O_TRUNC: nothing is emptied before it is known to be a regular
        // file. O_NONBLOCK: a FIFO swapped in meanwhile does not hang the open.
        int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        switch (seen.kind) {
        case Kind::New:
            flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
            break;
        case Kind::Regular:
            flags |= O_NOFOLLOW;
            break;
        case Kind::NewThroughLink:
            flags |= O_CREAT;
            break;
        case Kind::RegularThroughLink:
            break;
        }
        const int fd = ::open(name.constData(), flags, 0666);
        if (fd < 0) {
            const int error = errno;
            // Created, removed or made a link since the look: look again.
            if ((error == EEXIST && seen.kind == Kind::New) ||
                (error == ENOENT && seen.kind != Kind::New && seen.kind != Kind::NewThroughLink) ||
                (error == ELOOP && seen.kind != Kind::RegularThroughLink))
                continue;
            return failedWith(error, path);
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return notRegular();
        }
        if (st.st_size > 0 && ::ftruncate(fd, 0) != 0) {
            const int error = errno;
            ::close(fd);
            return failedWith(error, path);
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        CaptureFileOpen result;
        result.fd = fd;
        return result;
    }
    return refused(captureProblemOfErrno(EAGAIN), u"the file kept changing while it was opened"_s);
}

bool captureFileStillAt(int fd, const QString &path) {
    struct stat open {
    }, named{};
    if (::fstat(fd, &open) != 0)
        return true; // nothing known; the writes say what is wrong
    if (open.st_nlink == 0)
        return false;
    if (::stat(QFile::encodeName(path).constData(), &named) != 0)
        return errno != ENOENT && errno != ENOTDIR;
    return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}
