#include "AppIcon.h"

#include <QSize>
#include <QString>

QIcon kelvoraIcon() {
    // Each size is drawn on its own grid; Qt scales neither as long as the
    // size asked for is one of these.
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/16x16/apps/kelvora.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/32x32/apps/kelvora.png"), QSize(32, 32));
    return icon;
}
