#include "comm/SerialDeviceFactory.h"

#include "comm/LocalSerialDevice.h"

std::unique_ptr<SerialDevice> createSerialDevice(const QString &address) {
    return std::make_unique<LocalSerialDevice>(address);
}
