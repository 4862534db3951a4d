/*
 * Computes CRCs by table look-up. The constructor derives the tables from the model; start(),
 * update() and finish() then only read them. The register of a running check is held by the
 * caller, so one Crc can serve several checks at once. The functions at the end each build their
 * Crc on the first call and return that same object afterwards.
 */
#include "core/Crc.h"

namespace {

// Reverses the low width bits and drops any above them: reflect(0x8005, 16) gives 0xA001.
constexpr quint32 reflect(quint32 value, int width) {
    quint32 out = 0;
    for (int i = 0; i < width; ++i)
        if (value & (1u << i))
            out |= 1u << (width - 1 - i);
    return out;
}

} // namespace

// Eight tables, so that eight bytes cost one table look-up each with no
// dependency between them: the byte-wise loop tops out near 400 MB/s.
// A reflected register lives in the low bits; an unreflected one is kept
// left-aligned in 32 bits, so both step a whole byte with one shift.
Crc::Crc(const Model &model)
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
            // The width must be 1 to 32, since a shift by 32 is undefined. For width 8, 0x07
            // becomes 0x07000000.
            const quint32 poly = model.poly << (32 - w);
            reg = byte << 24;
            for (int bit = 0; bit < 8; ++bit)
                reg = (reg & 0x80000000u) ? (reg << 1) ^ poly : reg << 1;
        }
        m_table[0][byte] = reg;
    }
    // Table k holds what a byte leaves in the register after k further zero bytes, so each table
    // is the previous one stepped by one zero byte.
    for (int k = 1; k < 8; ++k)
        for (int byte = 0; byte < 256; ++byte) {
            const quint32 prev = m_table[k - 1][byte];
            m_table[k][byte] = model.reflected ? (prev >> 8) ^ m_table[0][prev & 0xFF]
                                               : (prev << 8) ^ m_table[0][prev >> 24];
        }
}

quint32 Crc::start() const {
    return m_model.reflected ? reflect(m_model.init, m_model.width)
                             : m_model.init << (32 - m_model.width);
}

quint32 Crc::update(quint32 reg, QByteArrayView data) const {
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    qsizetype n = data.size();
    const auto &t = m_table;
    if (m_model.reflected) {
        for (; n >= 8; p += 8, n -= 8) {
            // The register overlaps the first four bytes only. p[0] has seven bytes after it and
            // so uses t[7], while p[7] has none and uses t[0].
            reg ^= quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
            reg = t[7][reg & 0xFF] ^ t[6][(reg >> 8) & 0xFF] ^ t[5][(reg >> 16) & 0xFF] ^
                  t[4][reg >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        }
        // The up to seven bytes left go singly, which gives the same register however the data is
        // split into pieces.
        for (; n > 0; ++p, --n)
            reg = (reg >> 8) ^ t[0][(reg ^ *p) & 0xFF];
        return reg;
    }
    for (; n >= 8; p += 8, n -= 8) {
        reg ^= quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
        reg = t[7][reg >> 24] ^ t[6][(reg >> 16) & 0xFF] ^ t[5][(reg >> 8) & 0xFF] ^
              t[4][reg & 0xFF] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; ++p, --n)
        reg = (reg << 8) ^ t[0][(reg >> 24) ^ *p];
    return reg;
}

quint32 Crc::finish(quint32 reg) const {
    // Undoes the left alignment: a width of 16 shifts down by 16.
    if (!m_model.reflected)
        reg >>= 32 - m_model.width;
    return (reg ^ m_model.xorOut) & mask();
}

const Crc &crc8Smbus() {
    static const Crc crc({8, 0x07, 0x00, false, 0x00});
    return crc;
}

const Crc &crc16Modbus() {
    static const Crc crc({16, 0x8005, 0xFFFF, true, 0x0000});
    return crc;
}

const Crc &crc16CcittFalse() {
    static const Crc crc({16, 0x1021, 0xFFFF, false, 0x0000});
    return crc;
}

const Crc &crc16Xmodem() {
    static const Crc crc({16, 0x1021, 0x0000, false, 0x0000});
    return crc;
}

const Crc &crc32IsoHdlc() {
    static const Crc crc({32, 0x04C11DB7, 0xFFFFFFFF, true, 0xFFFFFFFF});
    return crc;
}
