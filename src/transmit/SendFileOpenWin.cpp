#include "transmit/SendFileOpen.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace Qt::StringLiterals;

// Windows opens no FIFO by name, so checking the kind first leaves no gap
// that could hang the open.
bool openFileToSend(QFile &file, const QString &path, QString *reason) {
    const QFileInfo info(path);
    if (!info.exists()) {
        *reason = QCoreApplication::translate("SendFileOpen", "文件不存在");
        return false;
    }
    if (info.isDir()) {
        *reason = QCoreApplication::translate("SendFileOpen", "这是一个文件夹");
        return false;
    }
    if (!info.isFile()) {
        *reason = QCoreApplication::translate("SendFileOpen", "不是普通文件");
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.error() == QFileDevice::PermissionsError
                      ? QCoreApplication::translate("SendFileOpen", "没有读取权限")
                      : file.errorString();
        return false;
    }
    return true;
}
