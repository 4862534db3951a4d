#pragma once

// What COM1 to COM4 stand for: a device path or a network address (see
// ComAddress). Resolved afresh at every call, so an adapter plugged in or a
// file edited a moment ago counts. The first source that names COMn wins:
//
//   1. The command line, --comN ADDR (setCommandLineComAddresses).
//   2. KELVORA_COMn, when set and not empty.
//   3. The file Kelvora.conf in the user's configuration folder (INI, group
//      [ports], keys COM1 to COM4).
//   4. The n-th serial device present now: ttyUSB*, then ttyACM*, then the
//      others, each group by number (ttyS2 before ttyS10).
//   5. Otherwise, or n outside 1..4, nothing (an empty string).
//
// Entries are taken as written; whether one can be used is decided at open.

#include <QString>
#include <QStringList>

inline constexpr int kComPortCount = 4;

// Puts device names or paths in the order COM1, COM2, ... take them.
QStringList orderSerialDevices(QStringList devices);

// COM1 to COM4 as given on the command line, an empty entry for one not given.
void setCommandLineComAddresses(const QStringList &addresses);

// The configuration file sources 3 reads.
QString comPortConfigFile();

// COM`port` given the serial devices present (paths, any order).
QString comPortDeviceAmong(int port, const QStringList &presentDevices);

// COM`port` now.
QString comPortDevice(int port);

// COM1 to COM4 now, one entry each, empty where there is no device.
QStringList comPortDevices();
