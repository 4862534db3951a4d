#pragma once

// The bytes of XMODEM and YMODEM: the block starts, the replies, a block.

#include "core/Crc.h"

#include <QByteArray>

namespace transfer::xmodem {

inline constexpr char soh = 0x01; // a 128-byte block
inline constexpr char stx = 0x02; // a 1024-byte block
inline constexpr char eot = 0x04;
inline constexpr char ack = 0x06;
inline constexpr char nak = 0x15; // also: the receiver asks for checksum blocks
inline constexpr char can = 0x18;
inline constexpr char sub = 0x1A; // pads the last block
inline constexpr char crcStart = 'C';

// start, number, its complement, the payload (128 or 1024 bytes), the check:
// CRC-16 high byte first, or the byte sum.
inline QByteArray block(quint8 number, const QByteArray &payload, bool crc) {
    QByteArray b;
    b.reserve(payload.size() + 5);
    b += payload.size() == 1024 ? stx : soh;
    b += char(number);
    b += char(quint8(~number));
    b += payload;
    if (crc) {
        const quint32 c = crc16Xmodem().compute(payload);
        b += char(c >> 8);
        b += char(c & 0xFF);
    } else {
        quint8 sum = 0;
        for (char ch : payload)
            sum = quint8(sum + quint8(ch));
        b += char(sum);
    }
    return b;
}

} // namespace transfer::xmodem
