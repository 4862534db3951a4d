/*
 * Chooses the format from the last suffix alone, whatever its case: "a.LOG" is a log, "a.txt.bin"
 * raw, "a" the fallback.
 */
#include "capture/CaptureFormat.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

CaptureFormat captureFormatForPath(const QString &path, CaptureFormat otherwise) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"log"_s || suffix == u"txt"_s)
        return CaptureFormat::Log;
    if (suffix == u"bin"_s)
        return CaptureFormat::Raw;
    return otherwise;
}
