// The checksums of hex sends: the catalogue's check values, the order the
// bytes go out in, and the fast table paths against a bit-by-bit reference on
// every length and alignment that the eight-byte loop splits differently.

#include "core/Crc.h"
#include "transmit/Checksum.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Pins the checksum functions down from two independent sides: fixed bytes for one well-known
// input, and a slow CRC computed here from the parameters in a Reference. Each slot with a _data
// partner runs once per row, reading its columns by name through QFETCH. The piecewise slot goes
// below ChecksumKind and drives Crc objects through start, update and finish. The slots share no
// state, so they can run alone or in any order.
struct Reference {
    int width;
    quint32 poly, init;
    bool reflected;
    quint32 xorOut;
};

// One bit at a time, straight from the definition.
quint32 referenceCrc(const Reference &m, QByteArrayView data) {
    // The bit about to leave the register on the next shift, 0x8000 for width 16.
    const quint32 top = 1u << (m.width - 1);
    // Width 32 is set apart because shifting a 32-bit 1 by 32 is undefined.
    const quint32 mask = m.width == 32 ? 0xFFFFFFFFu : (1u << m.width) - 1;
    quint32 reg = m.init;
    for (char c : data) {
        quint32 byte = quint8(c);
        // Reflection is done by mirroring each input byte here and the register at the end, so the
        // division in between runs high bit first for every model. That is why poly is given
        // unmirrored. Byte 0x01 becomes 0x80.
        if (m.reflected) {
            quint32 r = 0;
            for (int i = 0; i < 8; ++i)
                if (byte & (1u << i))
                    r |= 1u << (7 - i);
            byte = r;
        }
        // Lines the byte up with the top of the register: a shift of 0 for width 8, of 24 for
        // width 32. A width under 8 would make the shift negative.
        reg ^= byte << (m.width - 8);
        // With width 8 and poly 0x07, a register of 0x80 shifts to 0x100, becomes 0x107 and is
        // masked to 0x07.
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & top) ? ((reg << 1) ^ m.poly) & mask : (reg << 1) & mask;
    }
    if (m.reflected) {
        quint32 r = 0;
        for (int i = 0; i < m.width; ++i)
            if (reg & (1u << i))
                r |= 1u << (m.width - 1 - i);
        reg = r;
    }
    // The final XOR follows the mirroring. For empty data the CRC-32 register is still 0xFFFFFFFF,
    // so the result is 0.
    return (reg ^ m.xorOut) & mask;
}

} // namespace

class tst_Checksum : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checkValues_data();
    void checkValues();
    void tableMatchesBitByBit_data();
    void tableMatchesBitByBit();
    void namesRoundTrip();
    void piecesGiveTheWhole_data();
    void piecesGiveTheWhole();
};

void tst_Checksum::checkValues_data() {
    QTest::addColumn<ChecksumKind>("kind");
    QTest::addColumn<QByteArray>("appended");

    // Over the ASCII bytes 123456789; MODBUS goes low byte first.
    QTest::newRow("none") << ChecksumKind::None << QByteArray();
    // The codes 0x31 to 0x39 add up to 477, or 0x1DD, of which the low byte stays.
    QTest::newRow("sum8") << ChecksumKind::Sum8 << QByteArray::fromHex("DD");
    // Nine times 0x30 leaves 0x30, and the digits 1 to 9 XOR to 1.
    QTest::newRow("xor8") << ChecksumKind::Xor8 << QByteArray::fromHex("31");
    QTest::newRow("crc8") << ChecksumKind::Crc8 << QByteArray::fromHex("F4");
    // The value itself is 0x4B37.
    QTest::newRow("crc16-modbus") << ChecksumKind::Crc16Modbus << QByteArray::fromHex("374B");
    QTest::newRow("crc16-ccitt-false")
        << ChecksumKind::Crc16CcittFalse << QByteArray::fromHex("29B1");
    QTest::newRow("crc16-xmodem") << ChecksumKind::Crc16Xmodem << QByteArray::fromHex("31C3");
    QTest::newRow("crc32") << ChecksumKind::Crc32 << QByteArray::fromHex("CBF43926");
}

void tst_Checksum::checkValues() {
    QFETCH(ChecksumKind, kind);
    QFETCH(QByteArray, appended);
    const QByteArray data("123456789");
    QCOMPARE(checksumBytes(kind, data).toHex(' '), appended.toHex(' '));
    // The data must come through unchanged in front of the checksum; for None nothing is added.
    QCOMPARE(withChecksum(kind, data), data + appended);
}

void tst_Checksum::tableMatchesBitByBit_data() {
    QTest::addColumn<ChecksumKind>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<uint>("poly");
    QTest::addColumn<uint>("init");
    QTest::addColumn<bool>("reflected");
    QTest::addColumn<uint>("xorOut");
    QTest::newRow("crc8") << ChecksumKind::Crc8 << 8 << 0x07u << 0u << false << 0u;
    QTest::newRow("crc16-modbus") << ChecksumKind::Crc16Modbus << 16 << 0x8005u << 0xFFFFu << true
                                  << 0u;
    QTest::newRow("crc16-ccitt-false")
        << ChecksumKind::Crc16CcittFalse << 16 << 0x1021u << 0xFFFFu << false << 0u;
    QTest::newRow("crc16-xmodem") << ChecksumKind::Crc16Xmodem << 16 << 0x1021u << 0u << false
                                  << 0u;
    QTest::newRow("crc32") << ChecksumKind::Crc32 << 32 << 0x04C11DB7u << 0xFFFFFFFFu << true
                           << 0xFFFFFFFFu;
}

void tst_Checksum::tableMatchesBitByBit() {
    QFETCH(ChecksumKind, kind);
    QFETCH(int, width);
    QFETCH(uint, poly);
    QFETCH(uint, init);
    QFETCH(bool, reflected);
    QFETCH(uint, xorOut);
    const Reference ref{width, poly, init, reflected, xorOut};
    // A fixed seed gives the same bytes on every run, so a reported offset and length can be
    // reproduced.
    QRandomGenerator random(20270102);
    QByteArray bytes(80, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random.bounded(256));
    // Lengths start at 0 and run to the end of the buffer, which makes 81 slices at offset 0, 74
    // at offset 7 and 620 in all.
    for (int offset = 0; offset < 8; ++offset)
        for (int length = 0; offset + length <= bytes.size(); ++length) {
            // A view, not a copy: the slice has to start at the shifted address, or the offset
            // would test nothing.
            const QByteArrayView slice = QByteArrayView(bytes).sliced(offset, length);
            QVERIFY2(checksumValue(kind, slice) == referenceCrc(ref, slice),
                     qPrintable(u"offset %1, length %2"_s.arg(offset).arg(length)));
        }
    const QByteArray large(1 << 16, '\xA5');
    QCOMPARE(checksumValue(kind, large), referenceCrc(ref, large));
}

// The transfers check a frame over its data and then its end byte.
void tst_Checksum::piecesGiveTheWhole_data() {
    QTest::addColumn<const Crc *>("crc");
    QTest::newRow("crc16-xmodem") << &crc16Xmodem();
    QTest::newRow("crc32") << &crc32IsoHdlc();
    QTest::newRow("crc16-modbus") << &crc16Modbus();
}

void tst_Checksum::piecesGiveTheWhole() {
    QFETCH(const Crc *, crc);
    const QByteArray bytes = "123456789 and then some more bytes than one table step";
    const quint32 whole = crc->compute(bytes);
    // Both ends are included, so the first or the second piece is empty once each, and updating
    // with no bytes must leave the register as it was.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        // The register is handed on unfinished; finish runs once, after the last piece.
        const quint32 reg = crc->update(crc->start(), QByteArrayView(bytes).first(cut));
        QVERIFY2(crc->finish(crc->update(reg, QByteArrayView(bytes).sliced(cut))) == whole,
                 qPrintable(u"cut at %1"_s.arg(cut)));
    }
}

void tst_Checksum::namesRoundTrip() {
    for (ChecksumKind kind : allChecksumKinds())
        QCOMPARE(checksumFromName(checksumName(kind)), kind);
    // Names are matched by case, and an unknown or empty one gives nullopt rather than
    // ChecksumKind::None.
    QCOMPARE(checksumFromName(u"CRC32"), std::nullopt);
    QCOMPARE(checksumFromName(u""), std::nullopt);
    // sum8 and xor8 fold 32 lanes: a length past them must wrap the same.
    QByteArray ff(1000, '\xFF');
    // 1000 is 31 times 32 plus 8, so a tail is left over. The sum 255000 wraps to 0x18.
    QCOMPARE(checksumValue(ChecksumKind::Sum8, ff), quint32((1000 * 0xFF) & 0xFF));
    QCOMPARE(checksumValue(ChecksumKind::Xor8, ff), 0u);
    // An odd number of equal bytes leaves one standing, where the 1000 above cancel out.
    QCOMPARE(checksumValue(ChecksumKind::Xor8, ff.left(999)), 0xFFu);
}

QTEST_APPLESS_MAIN(tst_Checksum)
#include "tst_checksum.moc"
