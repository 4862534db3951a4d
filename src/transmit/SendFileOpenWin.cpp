#include "transmit/SendFileOpen.h"

#include <QFileInfo>

// Windows opens no FIFO by name, so checking the kind first leaves no gap
// that could hang the open.
bool openFileToSend(QFile &file, const QString &path, SendFileRefusal *refusal) {
    using Reason = SendFileRefusal::Reason;
    const QFileInfo info(path);
    if (!info.exists()) {
        *refusal = {Reason::NoSuchFile, {}};
        return false;
    }
    if (info.isDir()) {
        *refusal = {Reason::IsFolder, {}};
        return false;
    }
    if (!info.isFile()) {
        *refusal = {Reason::NotRegularFile, {}};
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *refusal = file.error() == QFileDevice::PermissionsError
                       ? SendFileRefusal{Reason::NoPermission, {}}
                       : SendFileRefusal{Reason::SystemError, file.errorString()};
        return false;
    }
    return true;
}
