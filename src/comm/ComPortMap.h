#pragma once

// Which device file COM1 to COM4 stand for. Resolved afresh at every call, so
// an adapter plugged in a moment ago counts.
//
//   1. KELVORA_COMn, when set and not empty, is the device path.
//   2. Otherwise the n-th serial device present now: ttyUSB*, then ttyACM*,
//      then the others, each group by number (ttyS2 before ttyS10).
//   3. Otherwise, or n outside 1..4, no device (an empty string).

#include <QString>
#include <QStringList>

inline constexpr int kComPortCount = 4;

// Puts device names or paths in the order COM1, COM2, ... take them.
QStringList orderSerialDevices(QStringList devices);

// COM`port` given the serial devices present (paths, any order).
QString comPortDeviceAmong(int port, const QStringList &presentDevices);

// COM`port` now.
QString comPortDevice(int port);

// COM1 to COM4 now, one entry each, empty where there is no device.
QStringList comPortDevices();
