#pragma once

// Which device file COM1 to COM4 stand for. Resolved afresh at every call, so
// an adapter plugged in a moment ago counts.
//
//   1. KELVORA_COMn, when set and not empty, is the device path.
//   2. Otherwise the n-th serial device present now: ttyUSB*, then ttyACM*,
//      then the others, each group by number (ttyS2 before ttyS10).
//   3. Otherwise, or n outside 1..4, no device (an empty string).
//
// On Windows COMn is the port's own name: KELVORA_COMn, else \\.\COMn, where a
// bare "COMm" in KELVORA_COMn becomes \\.\COMm too (that form also reaches
// COM10 and up). Whether the port exists is found out on opening.

#include <QString>
#include <QStringList>

inline constexpr int kComPortCount = 4;

// Puts device names or paths in the order COM1, COM2, ... take them.
QStringList orderSerialDevices(QStringList devices);

// COM`port` given the serial devices present (paths, any order); the Linux rule.
QString comPortDeviceAmong(int port, const QStringList &presentDevices);

// COM`port` now.
QString comPortDevice(int port);

// COM1 to COM4 now, one entry each, empty where there is no device.
QStringList comPortDevices();

#ifdef Q_OS_WIN
// "COM7" (any case) as \\.\COM7; any other name as it is.
QString win32DevicePath(const QString &name);
#endif
