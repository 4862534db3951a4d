#include "capture/CaptureFormat.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

CaptureFormat captureFormatForPath(const QString &path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"log"_s || suffix == u"txt"_s ? CaptureFormat::Log : CaptureFormat::Raw;
}
