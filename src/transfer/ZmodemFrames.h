#pragma once

// ZMODEM's frames: headers (hex, binary with CRC-16, binary with CRC-32),
// data subpackets and the ZDLE escaping of both; and the reader that finds
// them again in what the line brings, noise and all.

#include <QByteArray>
#include <QByteArrayView>

#include <array>

namespace transfer::zmodem {

inline constexpr char zpad = '*';
inline constexpr char zdle = 0x18; // also CAN: five in a row cancel
inline constexpr char zbin = 'A';
inline constexpr char zhex = 'B';
inline constexpr char zbin32 = 'C';

enum FrameType : quint8 {
    ZRQINIT = 0,
    ZRINIT = 1,
    ZSINIT = 2,
    ZACK = 3,
    ZFILE = 4,
    ZSKIP = 5,
    ZNAK = 6,
    ZABORT = 7,
    ZFIN = 8,
    ZRPOS = 9,
    ZDATA = 10,
    ZEOF = 11,
    ZFERR = 12,
    ZCRC = 13,
    ZCHALLENGE = 14,
    ZCOMPL = 15,
    ZCAN = 16,
    ZFREECNT = 17,
    ZCOMMAND = 18,
    ZSTDERR = 19,
};

// How a data subpacket ends: what the receiver answers.
inline constexpr char ZCRCE = 'h'; // end of frame, a header follows, no reply
inline constexpr char ZCRCG = 'i'; // more follows, no reply
inline constexpr char ZCRCQ = 'j'; // more follows, ZACK wanted
inline constexpr char ZCRCW = 'k'; // end of frame, ZACK wanted

// ZRINIT's ZF0: what the receiver can.
inline constexpr quint8 CANFDX = 0x01;  // full duplex
inline constexpr quint8 CANOVIO = 0x02; // receives while writing the disk
inline constexpr quint8 CANFC32 = 0x20; // CRC-32 frames
inline constexpr quint8 ESCCTL = 0x40;  // wants every control character escaped
// ZSINIT's ZF0: the sender wants control characters escaped.
inline constexpr quint8 TESCCTL = 0x40;

inline constexpr qsizetype maxSubpacket = 8192;

struct Header {
    quint8 type = 0;
    // ZP0..ZP3 as on the line; a position is little-endian in them, flags
    // ZF0 is the last byte.
    std::array<quint8, 4> bytes{};

    quint32 position() const {
        return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (quint32(bytes[3]) << 24);
    }
    quint8 zf0() const { return bytes[3]; }
    quint8 zf1() const { return bytes[2]; }

    static Header at(quint8 type, quint32 position) {
        return {type,
                {quint8(position), quint8(position >> 8), quint8(position >> 16),
                 quint8(position >> 24)}};
    }
    static Header flags(quint8 type, quint8 zf0, quint8 zf1 = 0) {
        return {type, {0, 0, zf1, zf0}};
    }
};

// ZDLE escaping as the sender writes: always ZDLE, DLE, XON, XOFF (either
// parity) and CR after '@'; every control character too when the receiver
// asks (ESCCTL).
class Escaper {
public:
    explicit Escaper(bool escapeControl = false) { setEscapeControl(escapeControl); }
    void setEscapeControl(bool on);
    bool escapesControl() const { return m_control; }
    void append(QByteArray &out, QByteArrayView bytes);

private:
    std::array<bool, 256> m_escape{};
    bool m_control = false;
    char m_last = 0;
};

QByteArray hexHeader(const Header &h);
QByteArray binaryHeader(const Header &h, bool crc32, Escaper &escaper);
QByteArray dataSubpacket(QByteArrayView data, char end, bool crc32, Escaper &escaper);

// Finds headers and subpackets in the received bytes.
class Reader {
public:
    enum class Event { None, Header, Data, BadHeader, BadData, Cancel };

    // Reads from `bytes` at `pos` to the next event, moving `pos` past it;
    // None when the bytes ran out first (what was read is kept).
    Event next(QByteArrayView bytes, qsizetype &pos);
    // After a header with data (ZFILE, ZSINIT, ZDATA, ZCOMMAND): read
    // subpackets, checked as the header was (CRC-32 after a 32-bit header).
    void expectData();
    // Back to looking for a header (after a subpacket that ends the frame,
    // or after an error).
    void hunt();
    // Once both sides agreed that every control character is escaped, a
    // bare one in a frame is the line's noise and is passed over.
    void setControlEscaped(bool on) { m_controlEscaped = on; }
    bool readingData() const { return m_state == State::Data || m_state == State::DataCrc; }

    const Header &header() const { return m_header; }
    bool headerWasCrc32() const { return m_headerCrc32; }
    bool headerWasHex() const { return m_kind == zhex; }
    const QByteArray &data() const { return m_data; }
    char frameEnd() const { return m_end; }

private:
    enum class State { Hunt, Pad, PadDle, HexBody, BinBody, Data, DataCrc };

    Event headerDone();
    Event dataDone();

    State m_state = State::Hunt;
    int m_cans = 0;
    bool m_afterDle = false;
    bool m_controlEscaped = false;
    char m_kind = 0;
    QByteArray m_body;
    Header m_header;
    bool m_headerCrc32 = false;
    bool m_dataCrc32 = false;
    QByteArray m_data;
    QByteArray m_crc;
    char m_end = 0;
    bool m_delivered = false; // data() was handed out: the next subpacket starts anew
    // A hex header ends in CR LF (and XON) for a terminal's sake; data that
    // follows one (ZSINIT from a sender that escapes control characters)
    // starts after them.
    enum class HexEnd { None, Cr, Lf } m_hexEnd = HexEnd::None;
};

} // namespace transfer::zmodem
