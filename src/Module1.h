#pragma once

// The program's shared state. One object, owned by the window, handed by
// reference to the subsystems that read or write it.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct Module1 {
    QString strSettings;     // settings string for the next configuration of the port
    qint16 intSelPort = 0;   // port number last taken from the port list
    qint16 intOpenPort = 0;  // port the program holds open; 0 when none
    QString strParity;       // parity letter last derived from the parity list
    qint16 intPeriod = 0;    // auto-send period in milliseconds, 0..32767
    bool blnHexSend = false; // the send in progress is in hexadecimal mode
    QString strSend;         // the send area's text taken for the send in progress
    QByteArray bytSend;      // bytes parsed from the send area in hexadecimal mode
};
