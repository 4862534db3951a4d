/*
 * Builds ZMODEM frames for sending and takes them apart again byte by byte. On the way out, a
 * header or subpacket gets its CRC over the plain bytes and is then escaped, except that hex
 * headers are written as digits and need no escaping. On the way in, Reader::next() is a state
 * machine that keeps its state between calls, so a frame may be split anywhere. After a header
 * that carries data the caller must call expectData() before the next next(), or the subpacket's
 * bytes are searched for a header instead.
 */
#include "ZmodemFrames.h"

#include "core/Crc.h"
#include "core/HexForm.h"

namespace transfer::zmodem {
namespace {

constexpr char xon = 0x11;
constexpr char hexDigits[] = "0123456789abcdef";

void appendHex(QByteArray &out, quint8 byte) {
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0xF];
}

// The top bit is masked off so that XON and XOFF count with either parity: 0x91 and 0x11 are both
// XON.
bool isFlowControl(char c) {
    const auto u = quint8(c) & 0x7F;
    return u == 0x11 || u == 0x13;
}

QByteArray headerBytes(const Header &h) {
    QByteArray b(5, Qt::Uninitialized);
    b[0] = char(h.type);
    for (int i = 0; i < 4; ++i)
        b[i + 1] = char(h.bytes[i]);
    return b;
}

// The check over covered and then end (a data subpacket's last byte): CRC-32
// low byte first, CRC-16 high byte first.
void appendCrc(QByteArray &raw, QByteArrayView covered, bool crc32, QByteArrayView end = {}) {
    const Crc &crc = crc32 ? crc32IsoHdlc() : crc16Xmodem();
    // The CRC is finished before anything is appended, so covered may be a view into raw itself,
    // as it is in binaryHeader().
    const quint32 c = crc.finish(crc.update(crc.update(crc.start(), covered), end));
    if (crc32) {
        for (int i = 0; i < 4; ++i)
            raw += char(c >> (8 * i));
    } else {
        raw += char(c >> 8);
        raw += char(c & 0xFF);
    }
}

// Builds the expected CRC bytes with appendCrc() and compares them, so the byte order is settled
// in one place for both directions.
bool crcMatches(QByteArrayView covered, const QByteArray &crc, bool crc32) {
    QByteArray want;
    appendCrc(want, covered, crc32);
    return want == crc;
}

} // namespace

void Escaper::setEscapeControl(bool on) {
    m_control = on;
    for (int c = 0; c < 256; ++c) {
        const int low = c & 0x7F;
        // The test against 0x60 picks out 0x00 to 0x1F and 0x80 to 0x9F, the control characters of
        // both parities.
        m_escape[c] = c == quint8(zdle) || low == 0x10 || low == 0x11 || low == 0x13 ||
                      (on && (c & 0x60) == 0);
    }
}

void Escaper::append(QByteArray &out, QByteArrayView bytes) {
    for (char c : bytes) {
        const auto u = quint8(c);
        // m_last is the unescaped byte before this one and outlives the call, so a CR that opens
        // one piece is still escaped when the piece before it ended in '@'.
        if (m_escape[u] || ((u & 0x7F) == 0x0D && (quint8(m_last) & 0x7F) == '@')) {
            out += zdle;
            // Flipping bit 6 turns a control character into a printable one: 0x18 goes out as ZDLE
            // 'X' (0x58), and the reader flips it back.
            out += char(u ^ 0x40);
        } else {
            out += c;
        }
        m_last = c;
    }
}

QByteArray hexHeader(const Header &h) {
    QByteArray out = QByteArrayLiteral("**\x18") + zhex;
    const QByteArray raw = headerBytes(h);
    for (char c : raw)
        appendHex(out, quint8(c));
    const quint32 crc = crc16Xmodem().compute(raw);
    appendHex(out, quint8(crc >> 8));
    appendHex(out, quint8(crc));
    // The line feed goes out with its top bit set; the reader masks that bit when it skips the
    // line end.
    out += "\r\x8a";
    if (h.type != ZFIN && h.type != ZACK)
        out += xon;
    return out;
}

QByteArray binaryHeader(const Header &h, bool crc32, Escaper &escaper) {
    QByteArray out;
    out += zpad;
    out += zdle;
    out += crc32 ? zbin32 : zbin;
    QByteArray raw = headerBytes(h);
    // The CRC covers the type and the four position bytes, and is appended before escaping because
    // its own bytes may need escaping too.
    appendCrc(raw, QByteArrayView(raw).first(5), crc32);
    escaper.append(out, raw);
    return out;
}

QByteArray dataSubpacket(QByteArrayView data, char end, bool crc32, Escaper &escaper) {
    QByteArray out;
    out.reserve(data.size() + data.size() / 8 + 16);
    escaper.append(out, data);
    out += zdle;
    out += end;
    QByteArray crc;
    // The end character belongs to the CRC although it is sent bare after ZDLE; the ZDLE itself
    // and the escapes are not counted.
    appendCrc(crc, data, crc32, QByteArrayView(&end, 1));
    escaper.append(out, crc);
    if (end == ZCRCW)
        out += xon;
    return out;
}

// Leaves m_hexEnd alone on purpose: after a hex header the CR LF is still to come and must not be
// taken for data.
void Reader::expectData() {
    m_state = State::Data;
    m_dataCrc32 = m_headerCrc32;
    m_data.clear();
    m_data.reserve(maxSubpacket);
    m_crc.clear();
    m_afterDle = false;
    m_delivered = false;
}

void Reader::hunt() {
    m_state = State::Hunt;
    m_afterDle = false;
}

Reader::Event Reader::headerDone() {
    // Set before any check, so that a damaged header leaves the reader looking for the next one.
    m_state = State::Hunt;
    m_hexEnd = m_kind == zhex ? HexEnd::Cr : HexEnd::None;
    QByteArray raw;
    if (m_kind == zhex) {
        // Fourteen digits give seven bytes: the type, four position bytes and a CRC-16.
        for (int i = 0; i < m_body.size(); i += 2) {
            const int hi = hexDigitValue(m_body[i]);
            const int lo = hexDigitValue(m_body[i + 1]);
            if (hi < 0 || lo < 0)
                return Event::BadHeader;
            raw += char(hi << 4 | lo);
        }
    } else {
        raw = m_body;
    }
    const bool crc32 = m_kind == zbin32;
    if (!crcMatches(QByteArrayView(raw).first(5), raw.mid(5), crc32))
        return Event::BadHeader;
    // m_header is written only once the CRC matches, so a damaged header leaves the last good one
    // in place.
    m_header.type = quint8(raw[0]);
    for (int i = 0; i < 4; ++i)
        m_header.bytes[i] = quint8(raw[i + 1]);
    m_headerCrc32 = crc32;
    return Event::Header;
}

Reader::Event Reader::dataDone() {
    QByteArray covered = m_data;
    covered += m_end;
    const bool ok = crcMatches(covered, m_crc, m_dataCrc32);
    if (!ok) {
        hunt();
        return Event::BadData;
    }
    // ZCRCE and ZCRCW close the frame, so a header must follow; after ZCRCG or ZCRCQ the next
    // subpacket starts at once, without another expectData().
    if (m_end == ZCRCE || m_end == ZCRCW)
        m_state = State::Hunt;
    else
        m_state = State::Data;
    m_delivered = true;
    return Event::Data;
}

Reader::Event Reader::next(QByteArrayView bytes, qsizetype &pos) {
    // Clearing waits until this call so that the caller can read data() after the Data event; it
    // must be used or copied before next() is called again.
    if (m_delivered) {
        m_data.clear();
        m_delivered = false;
    }
    while (pos < bytes.size()) {
        const char c = bytes[pos++];
        // Counted on the raw bytes before any state sees them, and across calls, so a cancel is
        // noticed even in the middle of a subpacket.
        m_cans = c == zdle ? m_cans + 1 : 0;
        if (m_cans >= 5) {
            m_cans = 0;
            hunt();
            return Event::Cancel;
        }
        // Skips one CR and then one LF after a hex header, in either parity. Any other byte ends
        // the skipping and is handled below as usual, so a header without a line end loses
        // nothing.
        if (m_hexEnd != HexEnd::None) {
            const auto low = quint8(c) & 0x7F;
            if (m_hexEnd == HexEnd::Cr && low == '\r') {
                m_hexEnd = HexEnd::Lf;
                continue;
            }
            const bool lf = m_hexEnd == HexEnd::Lf && low == '\n';
            m_hexEnd = HexEnd::None;
            if (lf)
                continue;
        }
        switch (m_state) {
        case State::Hunt:
            if (c == zpad)
                m_state = State::Pad;
            break;
        case State::Pad:
            // Further pad characters stay in this state, so both "*" and "**" may lead in a
            // header.
            if (c == zdle)
                m_state = State::PadDle;
            else if (c != zpad)
                m_state = State::Hunt;
            break;
        case State::PadDle:
            if (c == zhex || c == zbin || c == zbin32) {
                m_kind = c;
                m_body.clear();
                m_afterDle = false;
                m_state = c == zhex ? State::HexBody : State::BinBody;
            } else if (!isFlowControl(c)) {
                m_state = c == zpad ? State::Pad : State::Hunt;
            }
            break;
        case State::HexBody:
            m_body += c;
            if (m_body.size() == 14)
                return headerDone();
            break;
        case State::BinBody:
        case State::Data:
        case State::DataCrc: {
            // Such bytes are dropped before the escape is looked at, so an XON that slips in
            // between ZDLE and its partner does not break the pair. ZDLE is a control character
            // too and has to be exempted.
            if (isFlowControl(c) || (m_controlEscaped && c != zdle && (quint8(c) & 0x60) == 0))
                break;
            if (c == zdle && !m_afterDle) {
                m_afterDle = true;
                break;
            }
            char byte = c;
            bool ends = false;
            if (m_afterDle) {
                if (c == zdle)
                    break; // more CANs: counted above
                m_afterDle = false;
                // The four end characters 'h' to 'k' are consecutive, so a range check finds them.
                if (c >= ZCRCE && c <= ZCRCW) {
                    ends = true;
                } else if (c == 'l') {
                    byte = 0x7F;
                } else if (c == 'm') {
                    byte = char(0xFF);
                } else if ((c & 0x60) == 0x40) {
                    byte = char(c ^ 0x40);
                } else {
                    if (m_state == State::BinBody) {
                        m_state = State::Hunt;
                        return Event::BadHeader;
                    }
                    hunt();
                    return Event::BadData;
                }
            }
            if (m_state == State::BinBody) {
                if (ends) {
                    m_state = State::Hunt;
                    return Event::BadHeader;
                }
                m_body += byte;
                // Five header bytes plus four of CRC-32 or two of CRC-16, counted after
                // unescaping.
                if (m_body.size() == (m_kind == zbin32 ? 9 : 7))
                    return headerDone();
            } else if (m_state == State::Data) {
                if (ends) {
                    m_end = c;
                    m_crc.clear();
                    m_state = State::DataCrc;
                } else if (m_data.size() >= maxSubpacket) {
                    hunt();
                    return Event::BadData;
                } else {
                    m_data += byte;
                }
            } else {
                if (ends) {
                    hunt();
                    return Event::BadData;
                }
                m_crc += byte;
                if (m_crc.size() == (m_dataCrc32 ? 4 : 2)) {
                    const Event e = dataDone();
                    return e;
                }
            }
            break;
        }
        }
    }
    return Event::None;
}

} // namespace transfer::zmodem
