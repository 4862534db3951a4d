#pragma once

// hold_device as a second program wanting a device: its verdict, and while it
// holds the device, the hold until this object goes. Also run as an
// unprivileged user, since the tests run as root and root passes TIOCEXCL.

#include <QProcess>
#include <QString>

class SecondProgram {
public:
    // mode: "mscomm" (opens it through MSComm) or "flock" (as tio and picocom do).
    SecondProgram(const QString &mode, const QString &device, bool unprivileged);
    ~SecondProgram();
    SecondProgram(const SecondProgram &) = delete;
    SecondProgram &operator=(const SecondProgram &) = delete;

    int number = -1; // -1: no verdict came
    QString detail;

private:
    QProcess m_process;
};

// The UUCP lock file of a device under /dev, which other tools look at.
QString lockFileOf(const QString &device);
