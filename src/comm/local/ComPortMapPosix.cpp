#include "comm/ComPortMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// An 8250-style port (ttyS*) is listed by the kernel whether or not a UART is
// there; its type is 0 (PORT_UNKNOWN) when none is. Read from sysfs, since
// asking the device itself means opening it.
bool uartPresent(const QString &ttyDirectory) {
    QFile type(ttyDirectory + u"/type"_s);
    if (!type.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const int value = type.read(32).trimmed().toInt(&ok);
    return ok && value != 0;
}

} // namespace

QString sysfsRoot() {
    const QString given = qEnvironmentVariable("KELVORA_SYSFS");
    return given.isEmpty() ? u"/sys"_s : given;
}

QStringList serialDevicesInSysfs(const QString &root) {
    QStringList devices;
    const QString classDirectory = root + u"/class/tty"_s;
    const QStringList names =
        QDir(classDirectory).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString directory = classDirectory + u'/' + name;
        // Virtual terminals, the console, ptmx: no device behind them.
        if (!QFileInfo::exists(directory + u"/device"_s))
            continue;
        static const QRegularExpression serial8250(u"^ttyS[0-9]+$"_s);
        if (serial8250.match(name).hasMatch() && !uartPresent(directory))
            continue;
        devices.append(u"/dev/"_s + name);
    }
    return devices;
}

QString comPortDevice(int port) {
    if (port < 1 || port > kComPortCount)
        return {};
    if (const QString given = givenComAddress(port); !given.isEmpty())
        return given;
    return comPortDeviceAmong(port, serialDevicesInSysfs(sysfsRoot()));
}

QStringList comPortDevices() {
    QStringList present;
    bool looked = false;
    QStringList devices;
    for (int port = 1; port <= kComPortCount; ++port) {
        if (givenComAddress(port).isEmpty() && !looked) {
            present = serialDevicesInSysfs(sysfsRoot());
            looked = true;
        }
        devices.append(comPortDeviceAmong(port, present));
    }
    return devices;
}
