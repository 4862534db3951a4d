// Windows has no FIFOs or device nodes among a user's files, nor sticky
// folders: only a folder or a device name (NUL, COM1) is refused.

#include "capture/CaptureFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

CaptureFileOpen checkCapturePath(const QString &path) {
    CaptureFileOpen result;
    const QFileInfo info(path);
    if (path.isEmpty()) {
        result.problem = CaptureProblem::NoFileName;
        result.detail = u"no file name"_s;
    } else if (info.isDir()) {
        result.problem = CaptureProblem::IsFolder;
        result.detail = QString::fromLocal8Bit(std::strerror(EISDIR));
    } else if (info.exists() && !info.isFile()) {
        result.problem = CaptureProblem::NotRegularFile;
        result.detail = u"not a regular file"_s;
    }
    return result;
}

CaptureFileOpen openCaptureFile(const QString &path) {
    CaptureFileOpen result = checkCapturePath(path);
    if (result.refused())
        return result;
    // Bytes as they come, no CR put before LF; not inherited by children; the
    // name as Windows spells it (UTF-16), whatever the code page.
    result.fd =
        ::_wopen(reinterpret_cast<const wchar_t *>(path.utf16()),
                 _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (result.fd < 0) {
        const int error = errno;
        result.problem = captureProblemOfErrno(error);
        if (error == ENOENT && QFileInfo(path).dir().exists())
            result.problem = CaptureProblem::CannotCreateHere;
        result.detail = QString::fromLocal8Bit(std::strerror(error));
    }
    return result;
}

// An open file cannot be deleted on Windows: it stays where it was opened.
bool captureFileStillAt(int, const QString &) {
    return true;
}
