#pragma once

// The checks of the transfer protocols: CRC-16 with polynomial 0x1021 and no
// reflection (XMODEM's, and ZMODEM's 16-bit frames), and the reflected CRC-32
// of ZMODEM's 32-bit frames (the one of zip and Ethernet). Written here
// because Qt's qChecksum has neither variant and the Windows build would
// otherwise need one more library for a table of 256 numbers.

#include <QByteArrayView>
#include <QtGlobal>

namespace transfer {

quint16 crc16(QByteArrayView bytes, quint16 crc = 0);
quint16 crc16Byte(quint8 byte, quint16 crc);

// Running value: start with 0xFFFFFFFF, feed, invert at the end.
quint32 crc32Update(QByteArrayView bytes, quint32 crc);
quint32 crc32Byte(quint8 byte, quint32 crc);
inline quint32 crc32(QByteArrayView bytes) {
    return ~crc32Update(bytes, 0xFFFFFFFFu);
}

} // namespace transfer
