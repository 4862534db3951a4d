#include "comm/SerialDeviceFactory.h"

#ifdef Q_OS_WIN
#include "comm/WinSerialDevice.h"
using SystemSerialDevice = WinSerialDevice;
#else
#include "comm/LocalSerialDevice.h"
using SystemSerialDevice = LocalSerialDevice;
#endif

std::unique_ptr<SerialDevice> createSerialDevice(const QString &address) {
    return std::make_unique<SystemSerialDevice>(address);
}
