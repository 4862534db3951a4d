/*
 * Turns port numbers into the names Win32 opens, preferring a given address over the default COM
 * name.
 */
#include "comm/ComPortMap.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

QString win32DevicePath(const QString &name) {
    static const QRegularExpression bareName(u"^COM[1-9][0-9]*$"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    // CreateFile finds COM10 and above only with this prefix; a name already prefixed does not
    // match and stays unchanged.
    return bareName.match(name).hasMatch() ? u"\\\\.\\"_s + name : name;
}

QString comPortDevice(int port) {
    if (port < 1 || port > kComPortCount)
        return {};
    const QString given = givenComAddress(port);
    return win32DevicePath(given.isEmpty() ? u"COM%1"_s.arg(port) : given);
}

QStringList comPortDevices() {
    QStringList devices;
    // Port n lands at index n - 1.
    for (int port = 1; port <= kComPortCount; ++port)
        devices.append(comPortDevice(port));
    return devices;
}
