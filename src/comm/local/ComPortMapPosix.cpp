#include "comm/ComPortMap.h"

#include <QSerialPortInfo>

namespace {

QStringList presentSerialDevices() {
    QStringList devices;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        devices.append(info.systemLocation());
    return devices;
}

} // namespace

QString comPortDevice(int port) {
    if (port < 1 || port > kComPortCount)
        return {};
    return comPortDeviceAmong(port, presentSerialDevices());
}

QStringList comPortDevices() {
    const QStringList present = presentSerialDevices();
    QStringList devices;
    for (int port = 1; port <= kComPortCount; ++port)
        devices.append(comPortDeviceAmong(port, present));
    return devices;
}
