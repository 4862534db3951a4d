#pragma once

// What a recording is made of: bytes that crossed the line, and what happened
// to the port, each with the steady-clock time it happened (commClockNs).

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A port as the log names it.
struct CapturePort {
    qint16 number = 0; // COMn
    QString device;    // the device file behind it
    QString settings;  // "9600,N,8,1"
};

struct CaptureEvent {
    enum class Kind : quint8 {
        Received, // bytes, as one read gave them
        Sent,     // bytes, as one write took them
        Opened,
        Closed,
        Lost, // the device went away; detail says how
        Note, // a line of text from the program (a script's print), in detail
    };

    Kind kind = Kind::Received;
    qint64 timeNs = 0;
    QByteArray bytes;
    CapturePort port;
    QString detail;
};
