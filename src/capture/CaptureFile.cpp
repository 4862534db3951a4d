/*
 * Turns an errno value into a CaptureProblem. Values without a case of their own, such as EAGAIN
 * or 0, become WriteError, so the result is never None and always counts as a refusal.
 */
#include "capture/CaptureFile.h"

#include <cerrno>

CaptureProblem captureProblemOfErrno(int error) {
    switch (error) {
    case ENOSPC:
        return CaptureProblem::DiskFull;
#ifdef EDQUOT // not on Windows
    case EDQUOT:
        return CaptureProblem::QuotaExceeded;
#endif
    case EACCES:
    case EPERM:
        return CaptureProblem::NoPermission;
    case EROFS:
        return CaptureProblem::ReadOnlyFileSystem;
    case EISDIR:
        return CaptureProblem::IsFolder;
    case ENOENT:
        return CaptureProblem::NoFolder;
    case ENOTDIR:
        return CaptureProblem::NotAFolderInPath;
    case ENAMETOOLONG:
        return CaptureProblem::NameTooLong;
    case EFBIG:
        return CaptureProblem::FileTooLarge;
    case EIO:
        return CaptureProblem::DiskError;
#ifdef ELOOP
    case ELOOP:
        return CaptureProblem::TooManyLinks;
#endif
    // Opening a FIFO for writing with O_NONBLOCK gives ENXIO when nobody reads from it.
    case ENXIO:
        return CaptureProblem::NotRegularFile;
    default:
        return CaptureProblem::WriteError;
    }
}
