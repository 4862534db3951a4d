#include "transmit/Checksum.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array kKinds{ChecksumKind::None,        ChecksumKind::Sum8,
                            ChecksumKind::Xor8,        ChecksumKind::Crc8,
                            ChecksumKind::Crc16Modbus, ChecksumKind::Crc16CcittFalse,
                            ChecksumKind::Crc16Xmodem, ChecksumKind::Crc32};

struct CrcModel {
    int width;
    quint32 poly; // as the catalogue writes it, most significant bit first
    quint32 init;
    bool reflected;
    quint32 xorOut;
};

constexpr quint32 reflect(quint32 value, int width) {
    quint32 out = 0;
    for (int i = 0; i < width; ++i)
        if (value & (1u << i))
            out |= 1u << (width - 1 - i);
    return out;
}

// Eight tables, so that eight bytes cost one table look-up each with no
// dependency between them: the byte-wise loop tops out near 400 MB/s.
// A reflected register lives in the low bits; an unreflected one is kept
// left-aligned in 32 bits, so both step a whole byte with one shift.
class Crc {
public:
    explicit Crc(const CrcModel &model)
        : m_model(model) {
        const int w = model.width;
        for (quint32 byte = 0; byte < 256; ++byte) {
            quint32 reg;
            if (model.reflected) {
                const quint32 poly = reflect(model.poly, w);
                reg = byte;
                for (int bit = 0; bit < 8; ++bit)
                    reg = (reg & 1) ? (reg >> 1) ^ poly : reg >> 1;
            } else {
                const quint32 poly = model.poly << (32 - w);
                reg = byte << 24;
                for (int bit = 0; bit < 8; ++bit)
                    reg = (reg & 0x80000000u) ? (reg << 1) ^ poly : reg << 1;
            }
            m_table[0][byte] = reg;
        }
        for (int k = 1; k < 8; ++k)
            for (int byte = 0; byte < 256; ++byte) {
                const quint32 prev = m_table[k - 1][byte];
                m_table[k][byte] = model.reflected ? (prev >> 8) ^ m_table[0][prev & 0xFF]
                                                   : (prev << 8) ^ m_table[0][prev >> 24];
            }
    }

    quint32 compute(QByteArrayView data) const {
        const auto *p = reinterpret_cast<const unsigned char *>(data.data());
        qsizetype n = data.size();
        const int w = m_model.width;
        const auto &t = m_table;
        if (m_model.reflected) {
            quint32 reg = reflect(m_model.init, w);
            for (; n >= 8; p += 8, n -= 8) {
                reg ^=
                    quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
                reg = t[7][reg & 0xFF] ^ t[6][(reg >> 8) & 0xFF] ^ t[5][(reg >> 16) & 0xFF] ^
                      t[4][reg >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
            }
            for (; n > 0; ++p, --n)
                reg = (reg >> 8) ^ t[0][(reg ^ *p) & 0xFF];
            return (reg ^ m_model.xorOut) & mask();
        }
        quint32 reg = m_model.init << (32 - w);
        for (; n >= 8; p += 8, n -= 8) {
            reg ^= quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
            reg = t[7][reg >> 24] ^ t[6][(reg >> 16) & 0xFF] ^ t[5][(reg >> 8) & 0xFF] ^
                  t[4][reg & 0xFF] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        }
        for (; n > 0; ++p, --n)
            reg = (reg << 8) ^ t[0][(reg >> 24) ^ *p];
        return ((reg >> (32 - w)) ^ m_model.xorOut) & mask();
    }

private:
    quint32 mask() const { return m_model.width == 32 ? 0xFFFFFFFFu : (1u << m_model.width) - 1; }

    CrcModel m_model;
    std::array<std::array<quint32, 256>, 8> m_table{};
};

const Crc &crcFor(ChecksumKind kind) {
    // Parameters as the catalogue of CRCs gives them (CRC-8 is its CRC-8/SMBUS).
    static const Crc crc8({8, 0x07, 0x00, false, 0x00});
    static const Crc modbus({16, 0x8005, 0xFFFF, true, 0x0000});
    static const Crc ccittFalse({16, 0x1021, 0xFFFF, false, 0x0000});
    static const Crc xmodem({16, 0x1021, 0x0000, false, 0x0000});
    static const Crc crc32({32, 0x04C11DB7, 0xFFFFFFFF, true, 0xFFFFFFFF});
    switch (kind) {
    case ChecksumKind::Crc8:
        return crc8;
    case ChecksumKind::Crc16Modbus:
        return modbus;
    case ChecksumKind::Crc16CcittFalse:
        return ccittFalse;
    case ChecksumKind::Crc16Xmodem:
        return xmodem;
    default:
        return crc32;
    }
}

// Eight lanes at a time: the compiler turns these into vector adds and xors.
template <typename Fold> quint8 foldBytes(QByteArrayView data, Fold fold) {
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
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
        const int shift = lowFirst ? 8 * i : 8 * (width - 1 - i);
        bytes[i] = char((value >> shift) & 0xFF);
    }
    return bytes;
}

QByteArray withChecksum(ChecksumKind kind, QByteArrayView data) {
    QByteArray out;
    out.reserve(data.size() + 4);
    out.append(data);
    out.append(checksumBytes(kind, data));
    return out;
}
