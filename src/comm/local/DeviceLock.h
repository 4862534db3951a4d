#pragma once

// Holding a serial device so that other programs see it taken, whatever way
// they look: QSerialPort's own lock file and TIOCEXCL are easily passed (root
// passes TIOCEXCL, Qt takes over lock files of other tools, and any close()
// clears TIOCEXCL for every holder), so the device is also flock()ed, the way
// tio and picocom lock, and UUCP lock files of live processes are honoured.
//
// The flock sits on a descriptor of our own, opened before QSerialPort opens
// the device: a refusal then never reaches QSerialPort, whose close() would
// clear the holder's TIOCEXCL.

#include "comm/SerialControl.h"

#include <QString>

#include <optional>

class DeviceLock {
public:
    DeviceLock() = default;
    ~DeviceLock() { release(); }
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;

    // Takes `device` for this process. On refusal, the error to report
    // (8002, 8005, 8010 or 8020) with the reason, the device not named.
    std::optional<CommError> claim(const QString &device);
    void release();
    bool held() const { return m_fd >= 0; }
    // The descriptor the hold sits on (read and write, non-blocking), -1
    // when nothing is held.
    int descriptor() const { return m_fd; }

private:
    int m_fd = -1;
};

// The live process, other than this one, that a UUCP lock file in /run/lock
// names for `device`; 0 when there is none.
qint64 uucpLockHolder(const QString &device);
