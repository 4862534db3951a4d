/*
 * Picks the address of the user guide, taking the first of three places that is set or exists.
 */
#include "UserGuide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

QUrl userGuideUrl() {
    const QString configured = QString::fromUtf8(KELVORA_GUIDE_URL);
    if (!configured.isEmpty())
        return QUrl(configured);

    // Installed: <prefix>/bin/kelvora and <prefix>/share/doc/kelvora/user-guide.html.
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QString::fromUtf8(KELVORA_GUIDE_FROM_BINDIR));
    // Only this candidate is tested on disk; the path below is returned as it stands.
    if (QFileInfo::exists(installed))
        return QUrl::fromLocalFile(QDir::cleanPath(installed));
    return QUrl::fromLocalFile(QString::fromUtf8(KELVORA_GUIDE_IN_BUILD));
}
