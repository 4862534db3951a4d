#include "comm/SerialDeviceFactory.h"

#include "comm/ComAddress.h"
#include "comm/LocalSerialDevice.h"
#include "comm/RemoteSerialDevice.h"

using namespace Qt::StringLiterals;

std::unique_ptr<SerialDevice> createSerialDevice(const QString &address) {
    const ComAddress parsed = parseComAddress(address);
    switch (parsed.kind) {
    case ComAddress::Kind::Device:
        return std::make_unique<LocalSerialDevice>(address);
    case ComAddress::Kind::Rfc2217:
    case ComAddress::Kind::RawTcp:
        return std::make_unique<RemoteSerialDevice>(parsed);
    case ComAddress::Kind::Invalid:
        break;
    }
    throw CommError{CommErrorNumber::NoSuchPort,
                    u"the address \"%1\" cannot be used: %2"_s.arg(address, parsed.problem)};
}

QString describeSerialAddress(const QString &address) {
    if (address.isEmpty())
        return {};
    const ComAddress parsed = parseComAddress(address);
    switch (parsed.kind) {
    case ComAddress::Kind::Device:
    case ComAddress::Kind::Rfc2217:
        return address;
    case ComAddress::Kind::RawTcp:
        return address + u"（原始 TCP：串口参数不生效）"_s;
    case ComAddress::Kind::Invalid:
        break;
    }
    return address + u"（地址无效）"_s;
}
