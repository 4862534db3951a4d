/*
 * Cuts received bytes into GB18030 or GBK sequences and turns them into text. decode() puts the
 * bytes held from the last call before the new ones, walks them with gb18030SequenceAt() and hands
 * runs of ASCII, pairs and BMP 4-byte sequences to convertWellFormed(). Invalid bytes and
 * characters beyond the BMP are written to the text directly. An unfinished end waits in m_held
 * for more bytes or for finish().
 */
#include "comm/Gb18030Codec.h"

namespace {
bool isLead(uchar b) {
    return b >= 0x81 && b <= 0xFE;
}
bool isDigit(uchar b) {
    return b >= 0x30 && b <= 0x39;
}
bool isTrail(uchar b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

// 4-byte sequences in order: 0x81308130 is 0.
constexpr char32_t kLastBmpIndex = 39419;         // 0x8431A439, U+FFFF
constexpr char32_t kFirstBeyondBmpIndex = 189000; // 0x90308130, U+10000
constexpr char32_t kLastBeyondBmpIndex = kFirstBeyondBmpIndex + 0xFFFFF;

// A converter is handed at most this much at once (Win32 takes int lengths).
constexpr qsizetype kBatch = 1 << 20;
} // namespace

// at must be below bytes.size(): the lead is read before left is checked.
Gb18030Sequence gb18030SequenceAt(QByteArrayView bytes, qsizetype at, bool fourByte) {
    using Kind = Gb18030Sequence::Kind;
    const qsizetype left = bytes.size() - at;
    const auto byte = [&](qsizetype k) { return uchar(bytes[at + k]); };
    const uchar lead = byte(0);
    if (lead < 0x80)
        return {Kind::Ascii, 1};
    if (!isLead(lead))
        return {Kind::Invalid, 1};
    if (left < 2)
        return {Kind::Unfinished, int(left)};
    if (isTrail(byte(1)))
        return {Kind::Pair, 2};
    // Only the lead is given up: 0x81 0x20 yields one U+FFFD, then a space.
    if (!fourByte || !isDigit(byte(1)))
        return {Kind::Invalid, 1};
    if (left < 3)
        return {Kind::Unfinished, int(left)};
    if (!isLead(byte(2)))
        return {Kind::Invalid, 1};
    if (left < 4)
        return {Kind::Unfinished, int(left)};
    if (!isDigit(byte(3)))
        return {Kind::Invalid, 1};
    // The digits count in tens and the third byte in 126s: 0x90308130 gives (15 * 10 * 126 + 0) *
    // 10 = 189000, hence U+10000.
    const char32_t index =
        ((char32_t(lead - 0x81) * 10 + (byte(1) - 0x30)) * 126 + (byte(2) - 0x81)) * 10 +
        (byte(3) - 0x30);
    if (index <= kLastBmpIndex)
        return {Kind::Four, 4};
    if (index >= kFirstBeyondBmpIndex && index <= kLastBeyondBmpIndex)
        return {Kind::Four, 4, 0x10000 + index - kFirstBeyondBmpIndex};
    return {Kind::Invalid, 4};
}

// The sequences are found here, the same way on every system; the converter
// only ever sees whole ones, so it keeps no state between reads.
QString Gb18030Decoder::decode(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return {};
    const bool fourByte = gb18030FourByteForms();
    const QByteArray joined = m_held.isEmpty() ? QByteArray() : QByteArray(m_held).append(bytes);
    const QByteArrayView all = m_held.isEmpty() ? bytes : QByteArrayView(joined);
    // Cleared only now, since both lines above test m_held and joined copies it.
    m_held.clear();
    QString text;
    qsizetype batch = 0; // start of the well-formed run not converted yet
    qsizetype at = 0;
    const auto convert = [&] {
        if (batch < at)
            text += convertWellFormed(all.sliced(batch, at - batch));
    };
    while (at < all.size()) {
        const Gb18030Sequence s = gb18030SequenceAt(all, at, fourByte);
        using Kind = Gb18030Sequence::Kind;
        if (s.kind == Kind::Unfinished) {
            convert();
            // A copy, because all only views the caller's bytes or the local joined.
            m_held = all.sliced(at).toByteArray();
            return text;
        }
        if (s.kind == Kind::Invalid || s.code != 0) {
            // The run before this sequence goes first, to keep the text in order.
            convert();
            if (s.code != 0)
                text += QString::fromUcs4(&s.code, 1);
            else
                text += QChar(QChar::ReplacementCharacter);
            at += s.length;
            batch = at;
            continue;
        }
        at += s.length;
        if (at - batch >= kBatch) {
            convert();
            batch = at;
        }
    }
    convert();
    return text;
}

QString Gb18030Decoder::finish() {
    if (m_held.isEmpty())
        return {};
    m_held.clear();
    return QString(QChar::ReplacementCharacter);
}
