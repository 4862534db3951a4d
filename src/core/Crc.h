#pragma once

// The CRCs the program computes: the checksums a hex send may carry and the
// checks of the file transfer protocols, one table-driven engine for every
// model. Written here because Qt's qChecksum has none of these variants and
// the Windows build would otherwise need one more library for a few tables.

#include <QByteArrayView>
#include <QtGlobal>

#include <array>

class Crc {
public:
    struct Model {
        int width;
        quint32 poly; // as the catalogue of CRCs writes it, most significant bit first
        quint32 init;
        bool reflected;
        quint32 xorOut;
    };

    explicit Crc(const Model &model);

    // A check over pieces: start(), update() with each piece in turn, finish().
    quint32 start() const;
    quint32 update(quint32 reg, QByteArrayView data) const;
    quint32 finish(quint32 reg) const;

    quint32 compute(QByteArrayView data) const { return finish(update(start(), data)); }

private:
    quint32 mask() const { return m_model.width == 32 ? 0xFFFFFFFFu : (1u << m_model.width) - 1; }

    Model m_model;
    std::array<std::array<quint32, 256>, 8> m_table{};
};

// The models, with the catalogue's parameters (CRC-8 is its CRC-8/SMBUS).
const Crc &crc8Smbus();
const Crc &crc16Modbus();
const Crc &crc16CcittFalse();
// XMODEM's, and ZMODEM's 16-bit frames.
const Crc &crc16Xmodem();
// The one of zip and Ethernet; ZMODEM's 32-bit frames.
const Crc &crc32IsoHdlc();
