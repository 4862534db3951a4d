#pragma once

// The line settings of a settings string such as "9600,N,8,1", read without a
// serial port in sight, so that what is accepted can be tested on its own.

#include <QString>
#include <QtGlobal>

struct CommSettings {
    enum class Parity : char { None = 'N', Odd = 'O', Even = 'E', Mark = 'M', Space = 'S' };
    enum class StopBits { One, OneAndHalf, Two };

    qint32 baud = 9600; // any positive rate; the device decides what it takes
    Parity parity = Parity::None;
    int dataBits = 8; // 5 to 8
    StopBits stopBits = StopBits::One;

    friend bool operator==(const CommSettings &, const CommSettings &) = default;
};

// "1", "1.5", "2".
QString stopBitsText(CommSettings::StopBits stopBits);
// "9600,N,8,1": what parseCommSettings reads back as these settings.
QString commSettingsText(const CommSettings &settings);

// Reads "baud,parity,data,stop". Throws CommError 380 whose detail says which
// part could not be read.
CommSettings parseCommSettings(const QString &text);
