#include "transmit/SendFileOpen.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

// Windows opens no FIFO by name, so checking the kind first leaves no gap
// that could hang the open.
bool openFileToSend(QFile &file, const QString &path, QString *reason) {
    const QFileInfo info(path);
    if (!info.exists()) {
        *reason = u"文件不存在"_s;
        return false;
    }
    if (info.isDir()) {
        *reason = u"这是一个文件夹"_s;
        return false;
    }
    if (!info.isFile()) {
        *reason = u"不是普通文件"_s;
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason =
            file.error() == QFileDevice::PermissionsError ? u"没有读取权限"_s : file.errorString();
        return false;
    }
    return true;
}
