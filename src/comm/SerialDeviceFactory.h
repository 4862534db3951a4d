#pragma once

// The device for an address behind a COM number: a device path gets the
// local device, rfc2217:// and tcp:// the remote one (ComAddress).

#include "comm/SerialDevice.h"

#include <memory>

// Throws CommError 8002 for an address that is none of those, with the reason.
std::unique_ptr<SerialDevice> createSerialDevice(const QString &address);

// What the port list shows for an address: the address itself, and what the
// user should know about it (raw TCP carries no line settings, an address
// that cannot be used). Empty for no address.
QString describeSerialAddress(const QString &address);
