#pragma once

// The lamp's tooltip and the waiting title, in words: the layers below give
// values (the counters, the modem lines, the port waited for), this makes the
// text.

#include "comm/SerialControl.h"

#include <QString>

#include <optional>

class LineCounters;

struct LampFacts {
    qint16 waitingPort = 0;          // a lost port waited for, 0 when none is
    QString listsNote;               // said while the lists differ from the settings in effect
    QString nextSettings;            // those the next open takes, for a closed port
    std::optional<ModemLines> modem; // the open port's input lines
};

// "等待 COM1 重新连接…", or empty for 0.
QString waitingText(qint16 port);

// The tooltip at nowNs (commClockNs). While a lost port is waited for, that is
// all it tells.
QString lampText(const LineCounters &counters, qint64 nowNs, const LampFacts &facts);

// "CTS：高　DSR：低　DCD：—　RI：—".
QString modemLinesText(const ModemLines &lines);
