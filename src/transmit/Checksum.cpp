/*
 * Computes a checksum over a view of bytes and appends it to a copy of them. withChecksum joins
 * the data to what checksumBytes lays out, and checksumBytes takes the number from checksumValue
 * and its size from widthInBytes. Sums and xors are folded here, while the CRCs are left to the
 * objects of core/Crc. A second group of functions maps kinds to names and back, and nothing is
 * kept between calls.
 */
#include "transmit/Checksum.h"

#include "core/Crc.h"

#include <array>

namespace {

// Both allChecksumKinds and checksumFromName work from this list, so a kind left out of it could
// not be found by its name.
constexpr std::array kKinds{ChecksumKind::None,        ChecksumKind::Sum8,
                            ChecksumKind::Xor8,        ChecksumKind::Crc8,
                            ChecksumKind::Crc16Modbus, ChecksumKind::Crc16CcittFalse,
                            ChecksumKind::Crc16Xmodem, ChecksumKind::Crc32};

// The default stands for Crc32. None, Sum8 and Xor8 would land there too, but checksumValue deals
// with them before it calls this.
const Crc &crcFor(ChecksumKind kind) {
    switch (kind) {
    case ChecksumKind::Crc8:
        return crc8Smbus();
    case ChecksumKind::Crc16Modbus:
        return crc16Modbus();
    case ChecksumKind::Crc16CcittFalse:
        return crc16CcittFalse();
    case ChecksumKind::Crc16Xmodem:
        return crc16Xmodem();
    default:
        return crc32IsoHdlc();
    }
}

// Eight lanes at a time: the compiler turns these into vector adds and xors.
template <typename Fold> quint8 foldBytes(QByteArrayView data, Fold fold) {
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    // Zero changes nothing in a sum or an xor, so it can start every lane. Splitting the data is
    // right only for a fold whose result does not depend on order or grouping. With 70 bytes, two
    // rounds take 64, the lanes are merged, and the last loop adds the remaining 6.
    std::array<quint8, 32> lanes{};
    qsizetype n = data.size();
    for (; n >= qsizetype(lanes.size()); p += lanes.size(), n -= lanes.size())
        for (size_t i = 0; i < lanes.size(); ++i)
            lanes[i] = fold(lanes[i], p[i]);
    quint8 acc = 0;
    for (quint8 lane : lanes)
        acc = fold(acc, lane);
    for (; n > 0; ++p, --n)
        acc = fold(acc, *p);
    return acc;
}

int widthInBytes(ChecksumKind kind) {
    switch (kind) {
    case ChecksumKind::None:
        return 0;
    case ChecksumKind::Sum8:
    case ChecksumKind::Xor8:
    case ChecksumKind::Crc8:
        return 1;
    case ChecksumKind::Crc16Modbus:
    case ChecksumKind::Crc16CcittFalse:
    case ChecksumKind::Crc16Xmodem:
        return 2;
    case ChecksumKind::Crc32:
        return 4;
    }
    return 0;
}

} // namespace

std::span<const ChecksumKind> allChecksumKinds() {
    return kKinds;
}

QLatin1StringView checksumName(ChecksumKind kind) {
    switch (kind) {
    case ChecksumKind::None:
        return QLatin1StringView("none");
    case ChecksumKind::Sum8:
        return QLatin1StringView("sum8");
    case ChecksumKind::Xor8:
        return QLatin1StringView("xor8");
    case ChecksumKind::Crc8:
        return QLatin1StringView("crc8");
    case ChecksumKind::Crc16Modbus:
        return QLatin1StringView("crc16-modbus");
    case ChecksumKind::Crc16CcittFalse:
        return QLatin1StringView("crc16-ccitt-false");
    case ChecksumKind::Crc16Xmodem:
        return QLatin1StringView("crc16-xmodem");
    case ChecksumKind::Crc32:
        return QLatin1StringView("crc32");
    }
    return QLatin1StringView("none");
}

std::optional<ChecksumKind> checksumFromName(QAnyStringView name) {
    for (ChecksumKind kind : kKinds)
        if (name == checksumName(kind))
            return kind;
    return std::nullopt;
}

quint32 checksumValue(ChecksumKind kind, QByteArrayView data) {
    switch (kind) {
    case ChecksumKind::None:
        return 0;
    case ChecksumKind::Sum8:
        return foldBytes(data, [](quint8 a, quint8 b) { return quint8(a + b); });
    case ChecksumKind::Xor8:
        return foldBytes(data, [](quint8 a, quint8 b) { return quint8(a ^ b); });
    default:
        return crcFor(kind).compute(data);
    }
}

QByteArray checksumBytes(ChecksumKind kind, QByteArrayView data) {
    const int width = widthInBytes(kind);
    const quint32 value = checksumValue(kind, data);
    QByteArray bytes(width, Qt::Uninitialized);
    const bool lowFirst = kind == ChecksumKind::Crc16Modbus;
    for (int i = 0; i < width; ++i) {
        // For the two-byte value 0x1234 the shifts are 0 then 8 with the low byte first, giving 34
        // 12, and otherwise 8 then 0, giving 12 34.
        const int shift = lowFirst ? 8 * i : 8 * (width - 1 - i);
        bytes[i] = char((value >> shift) & 0xFF);
    }
    return bytes;
}

QByteArray withChecksum(ChecksumKind kind, QByteArrayView data) {
    QByteArray out;
    // Four bytes is the widest checksum, so neither append has to grow the buffer.
    out.reserve(data.size() + 4);
    out.append(data);
    out.append(checksumBytes(kind, data));
    return out;
}
