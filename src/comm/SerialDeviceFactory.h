#pragma once

// The device for an address behind a COM number.

#include "comm/SerialDevice.h"

#include <memory>

std::unique_ptr<SerialDevice> createSerialDevice(const QString &address);
