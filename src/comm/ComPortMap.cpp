/*
 * Finds the address for a COM number in two stages: first the sources that name one outright, then
 * the position in the sorted list of devices present. The command line's list is the only state
 * kept here and has to be set before the lookups that should see it; the other sources are asked
 * again on each call.
 */
#include "comm/ComPortMap.h"

#include "comm/ConfigFile.h"
#include "comm/ConfigKeys.h"

#include <algorithm>
#include <tuple>

namespace {

struct DeviceOrderKey {
    int group;     // 0 ttyUSB, 1 ttyACM, 2 the rest
    QString stem;  // the name without its trailing number
    qint64 number; // the trailing number, -1 when there is none
    QString name;
};

// /dev/ttyS10 gives the stem ttyS and the number 10, so it sorts after ttyS2, which plain text
// order would reverse. Digits too long for 64 bits count as no number, and the full name then
// decides.
DeviceOrderKey orderKey(const QString &device) {
    const QString name = device.section(QLatin1Char('/'), -1);
    qsizetype digits = name.size();
    while (digits > 0 && name[digits - 1].isDigit())
        --digits;
    DeviceOrderKey key;
    key.name = name;
    key.stem = name.left(digits);
    bool ok = false;
    key.number = digits < name.size() ? name.mid(digits).toLongLong(&ok) : -1;
    if (!ok)
        key.number = -1;
    if (key.stem == QLatin1String("ttyUSB"))
        key.group = 0;
    else if (key.stem == QLatin1String("ttyACM"))
        key.group = 1;
    else
        key.group = 2;
    return key;
}

QStringList &commandLineAddresses() {
    static QStringList addresses;
    return addresses;
}

} // namespace

void setCommandLineComAddresses(const QStringList &addresses) {
    commandLineAddresses() = addresses;
}

QString comPortConfigFile() {
    return configFilePath();
}

QStringList orderSerialDevices(QStringList devices) {
    // Only the last path part is compared, so equal names from different folders keep the order
    // they came in.
    std::stable_sort(devices.begin(), devices.end(), [](const QString &a, const QString &b) {
        const DeviceOrderKey ka = orderKey(a);
        const DeviceOrderKey kb = orderKey(b);
        return std::tie(ka.group, ka.stem, ka.number, ka.name) <
               std::tie(kb.group, kb.stem, kb.number, kb.name);
    });
    return devices;
}

QString givenComAddress(int port) {
    if (port < 1 || port > kComPortCount)
        return {};
    // value() gives an empty string past the end, so a list shorter than the port count, or none
    // set, falls through to the next source.
    if (const QString given = commandLineAddresses().value(port - 1); !given.isEmpty())
        return given;
    const QString fromEnvironment =
        qEnvironmentVariable(QStringLiteral("KELVORA_COM%1").arg(port).toLatin1().constData());
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return configValue(*comPortKey(port));
}

QString comPortDeviceAmong(int port, const QStringList &presentDevices) {
    if (port < 1 || port > kComPortCount)
        return {};
    if (const QString given = givenComAddress(port); !given.isEmpty())
        return given;
    // A port named by another source still uses up its place: with ttyUSB0 and ttyUSB1 present and
    // COM1 given, COM2 gets ttyUSB1.
    const QStringList ordered = orderSerialDevices(presentDevices);
    return port <= ordered.size() ? ordered[port - 1] : QString();
}
