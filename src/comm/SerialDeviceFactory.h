#pragma once

// The device for an address behind a COM number: a device path gets the
// local device, rfc2217:// and tcp:// the remote one (ComAddress).

#include "comm/SerialDevice.h"

#include <memory>

// Throws CommError 8002 for an address that is none of those, with the reason.
std::unique_ptr<SerialDevice> createSerialDevice(const QString &address);
