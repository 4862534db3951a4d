/*
 * Returns the first problem found, looking at the COM mapping only once the Qt platform is right.
 */
#include "WindowsPlatformCheck.h"

#include "PeerLink.h"

#include <QGuiApplication>

using namespace Qt::StringLiterals;

QString windowsPlatformProblem() {
    const QString platform = QGuiApplication::platformName();
    if (platform != u"windows"_s)
        return u"on the platform %1, not windows"_s.arg(platform);
    return PeerLink::mappingProblem();
}
