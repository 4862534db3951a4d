#pragma once

// The device at the far end of a COM port, as the serial-control contract
// suite (tests/comm/tst_serialcontrol.cpp) plays it. The suite is built twice,
// each time with one binding of this class: a pty of the test's own on Linux
// (DeviceEndPty.cpp), the pty peer of the Wine harness on Windows
// (tests/windows/DeviceEndWine.cpp).

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

class DeviceEnd {
public:
    // How the device goes away.
    enum class Loss {
        HangUp,      // the other side hangs up
        FileRemoved, // the device file the port names goes (Linux)
    };

    // Empty when COM1 to COM4 are where the tests put them, checked before
    // any port is opened; else what is wrong.
    static QString setUpProblem();
    // The rows of the settings tables: columns "settings" (QString),
    // "number" (int: 0 taken, else the error) and "line" (QString: what
    // line() reads once they were taken).
    static void settingsRows();
    // What line() reads once `settings` were taken.
    static QString lineOf(const QString &settings);
    // The rows of the loss test: column "loss" (int, a Loss).
    static void lossRows();
    // The COM port a loss is played on (one nothing else uses).
    static int lossPort();
    // Process CPU time, for the loss test's idle bound.
    static double processCpuSeconds();
    // Whether the line still takes a little of what the program sends while
    // the device holds it (a pty's kernel buffer on Linux).
    static bool takesSomeWhileHeld();

    // The device for COM`port`, the port pointed at it. With
    // Loss::FileRemoved the port names a link to the device that can go.
    explicit DeviceEnd(int port = 1, Loss loss = Loss::HangUp);
    ~DeviceEnd();
    DeviceEnd(const DeviceEnd &) = delete;
    DeviceEnd &operator=(const DeviceEnd &) = delete;

    int port() const;
    // The device as the program's details name it: "COM1 (<address>): ...".
    QString address() const;

    // Writes everything; false on a write error.
    bool write(const QByteArray &bytes);
    // What the program sent, until `count` bytes have come or the deadline
    // passes; the event loop runs meanwhile.
    QByteArray read(qsizetype count, std::chrono::milliseconds deadline);
    // Whatever more arrives until a short quiet.
    QByteArray readRest();
    // The line's settings as the device side sees them, in the form of the
    // settings rows' "line" column.
    QString line() const;
    // The device stops taking what the program sends, or takes it again.
    bool hold();
    bool release();
    // The device goes away, in the way it was made for.
    bool lose();
    // Empty when the marks of this process holding the port (a UUCP lock file
    // on Linux) are there when `held`, and gone otherwise; else what is wrong.
    QString holdProblem(bool held) const;
    // Empty when another program can have the device now; else why not.
    QString anotherProgramProblem() const;

private:
    struct State;
    std::unique_ptr<State> m;
};
