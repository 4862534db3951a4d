/*
 * Computes two CRCs a byte at a time from 256-entry tables built by constexpr functions. The
 * 16-bit one shifts left and indexes with its top byte, the 32-bit one shifts right and indexes
 * with its low byte. The running value goes in and comes out, so data fed in pieces gives the same
 * result as in one.
 */
#include "Crc.h"

#include <array>

namespace transfer {
namespace {

constexpr std::array<quint16, 256> makeCrc16Table() {
    std::array<quint16, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        // The cast drops what was shifted past bit 15: i = 1 reaches 0x8000 after seven steps,
        // then 0x11021, stored as 0x1021.
        table[i] = quint16(crc);
    }
    return table;
}

constexpr std::array<quint32, 256> makeCrc32Table() {
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        table[i] = crc;
    }
    return table;
}

constexpr auto crc16Table = makeCrc16Table();
constexpr auto crc32Table = makeCrc32Table();

} // namespace

quint16 crc16Byte(quint8 byte, quint16 crc) {
    return quint16((crc << 8) ^ crc16Table[((crc >> 8) ^ byte) & 0xFF]);
}

quint16 crc16(QByteArrayView bytes, quint16 crc) {
    for (char c : bytes)
        crc = crc16Byte(quint8(c), crc);
    return crc;
}

quint32 crc32Byte(quint8 byte, quint32 crc) {
    return (crc >> 8) ^ crc32Table[(crc ^ byte) & 0xFF];
}

quint32 crc32Update(QByteArrayView bytes, quint32 crc) {
    for (char c : bytes)
        crc = crc32Byte(quint8(c), crc);
    return crc;
}

} // namespace transfer
