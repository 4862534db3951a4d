#include "window/FileDialogFolder.h"

#include <QDir>
#include <QStandardPaths>

QString fileDialogStartFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}
