/*
 * Turns an address into a device object by its parsed kind; which local class stands for a device
 * path is settled at build time by the platform. The caller owns the result.
 */
#include "comm/SerialDeviceFactory.h"

#include "comm/ComAddress.h"

#include "comm/network/RemoteSerialDevice.h"
#ifdef Q_OS_WIN
#include "comm/windows/WinSerialDevice.h"
#else
#include "comm/local/LocalSerialDevice.h"
#endif

using namespace Qt::StringLiterals;

std::unique_ptr<SerialDevice> createSerialDevice(const QString &address) {
    const ComAddress parsed = parseComAddress(address);
    switch (parsed.kind) {
    case ComAddress::Kind::Device:
#ifdef Q_OS_WIN
        return std::make_unique<WinSerialDevice>(address);
#else
        return std::make_unique<LocalSerialDevice>(address);
#endif
    case ComAddress::Kind::Rfc2217:
    case ComAddress::Kind::RawTcp:
        // One class serves both schemes, so it gets the parsed address with its kind, not the
        // text.
        return std::make_unique<RemoteSerialDevice>(parsed);
    case ComAddress::Kind::Invalid:
        break;
    }
    throw CommError{CommErrorNumber::NoSuchPort,
                    u"the address \"%1\" cannot be used: %2"_s.arg(address, parsed.problem)};
}
