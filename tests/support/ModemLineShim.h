#pragma once

// The preloaded modem-line shim (modem_line_shim.cpp) seen from a test: the
// device it answers for, the input lines it reports, and what it recorded.
// The test must run with the shim in LD_PRELOAD (kelvora_use_modem_line_shim
// in CMake); without it the test run ends at once (qFatal), it never skips.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class ModemLineShim {
public:
    struct Call {
        qint64 ms = 0; // CLOCK_MONOTONIC
        QString what;  // "DTR on", "RTS off", "BREAK on", ...
    };

    // From now on the shim answers for `device`, with an empty record and no
    // input line on.
    explicit ModemLineShim(const QString &device);
    ~ModemLineShim(); // answers for no device again
    ModemLineShim(const ModemLineShim &) = delete;
    ModemLineShim &operator=(const ModemLineShim &) = delete;

    QList<Call> timedCalls() const;
    QStringList calls() const;
    void clear();
    // "CTS DCD": the lines TIOCMGET reports on.
    void setInputs(const QString &lines);
    // Each write to the device is recorded as well: "WRITE <bytes>".
    void recordWrites();
    // The device plays a UART that needs `ms` after each write to send it:
    // its kernel queue (TIOCOUTQ) or its transmitter (TIOCSERGETLSR) is busy
    // until then.
    enum class Busy { KernelQueue, Transmitter };
    void playUart(Busy what, int ms);

private:
    QTemporaryDir m_dir;
    QString m_log;
};
