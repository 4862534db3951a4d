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
//      others, each group by number (ttyS2 before ttyS10). Present: a tty
//      that sysfs shows with a device behind it, and for ttyS* a UART of a
//      known type (serialDevicesInSysfs); no device is opened to find out.
//      Looked for only when some COMn is not named by sources 1 to 3.
//   5. Otherwise, or n outside 1..4, nothing (an empty string).
//
// Entries are taken as written; whether one can be used is decided at open.
//
// On Windows COMn is the port's own name, so 4 is \\.\COMn; a bare "COMm" that
// a source gives becomes \\.\COMm too (that form also reaches COM10 and up).

#include <QString>
#include <QStringList>

inline constexpr int kComPortCount = 4;

// Puts device names or paths in the order COM1, COM2, ... take them.
QStringList orderSerialDevices(QStringList devices);

// COM1 to COM4 as given on the command line, an empty entry for one not given.
void setCommandLineComAddresses(const QStringList &addresses);

// The configuration file sources 3 reads.
QString comPortConfigFile();

// What sources 1 to 3 give for COM`port`; empty when none names it.
QString givenComAddress(int port);

// COM`port` given the serial devices present (paths, any order): the Linux rule.
QString comPortDeviceAmong(int port, const QStringList &presentDevices);

// COM`port` now.
QString comPortDevice(int port);

// COM1 to COM4 now, one entry each, empty where there is no device.
QStringList comPortDevices();

#ifndef Q_OS_WIN
// The serial devices (/dev/NAME) that the sysfs tree at `root` shows: the
// entries of class/tty with a device, ttyS* only with a type other than 0.
QStringList serialDevicesInSysfs(const QString &root);

// Where discovery reads sysfs: KELVORA_SYSFS when set and not empty (the tests
// give a tree of their own), otherwise /sys.
QString sysfsRoot();
#endif

#ifdef Q_OS_WIN
// "COM7" (any case) as \\.\COM7; any other name as it is.
QString win32DevicePath(const QString &name);
#endif
