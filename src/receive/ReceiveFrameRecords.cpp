/*
 * Packs lines of hex pairs into a byte array and turns ranges of it back into characters.
 * Appending fills up the last record while its count allows, then opens further ones. Reading
 * starts at a mark and steps forward, because a record's character position and stamp follow from
 * the record before it. The byte array, the marks and the length are the caller's and describe one
 * piece, so they must change together.
 */
#include "receive/ReceiveFrameRecords.h"

#include "core/HexForm.h"

#include <algorithm>

namespace {
constexpr int kStampChars = 15; // "[HH:MM:SS.mmm] "
constexpr qint64 kDayMs = 86'400'000;
// Room taken at a time: the open piece never holds much unused.
constexpr qsizetype kGrowth = 1024;

// Low byte first whatever the machine's own order, to match putHeader.
quint16 headerAt(const QByteArray &bytes, qsizetype byte) {
    return quint16(uchar(bytes[byte]) | (uchar(bytes[byte + 1]) << 8));
}

// A count above 4095 would run into the flags. Two bytes with Stamp and Received (flags 6) give
// 0x6002, stored as 02 60.
void putHeader(char *at, int count, quint8 flags) {
    const auto h = quint16(count | (flags << 12));
    at[0] = char(h & 0xFF);
    at[1] = char(h >> 8);
}

void stampText(qint64 ms, char *out) {
    // The second step lifts a negative remainder into the day: -1 becomes 86,399,999 and shows as
    // 23:59:59.999.
    ms = ((ms % kDayMs) + kDayMs) % kDayMs;
    const int h = int(ms / 3'600'000);
    const int m = int(ms / 60'000 % 60);
    const int s = int(ms / 1000 % 60);
    const int f = int(ms % 1000);
    const char text[kStampChars] = {'[',
                                    char('0' + h / 10),
                                    char('0' + h % 10),
                                    ':',
                                    char('0' + m / 10),
                                    char('0' + m % 10),
                                    ':',
                                    char('0' + s / 10),
                                    char('0' + s % 10),
                                    '.',
                                    char('0' + f / 100),
                                    char('0' + f / 10 % 10),
                                    char('0' + f % 10),
                                    ']',
                                    ' '};
    std::copy(text, text + kStampChars, out);
}
} // namespace

qsizetype ReceiveFrameRecords::charsOf(quint8 flags, qsizetype count) {
    qsizetype prefix = 0;
    if (flags & NewLine)
        prefix += 1;
    if (flags & Stamp)
        prefix += kStampChars;
    if (flags & (Received | Sent))
        prefix += 3;
    // A line's first pair has no blank before it, hence one less: two bytes with NewLine, Stamp
    // and Received take 1 + 15 + 3 + 5 = 24 characters. A count of 0 with flags gives the prefix
    // less one, which appendRecord and hexRunEnd reckon with.
    return prefix + (flags ? 3 * count - 1 : 3 * count);
}

ReceiveFrameRecords::Record ReceiveFrameRecords::read(const QByteArray &bytes, qsizetype byte,
                                                      qsizetype charPos, qint64 stampBefore,
                                                      int index) {
    Record r;
    r.byte = byte;
    r.charPos = charPos;
    r.stampBefore = stampBefore;
    // A record without a stamp hands on the one it was given, so the next stamped record still
    // finds the base of its change.
    r.stamp = stampBefore;
    r.index = index;
    const quint16 h = headerAt(bytes, byte);
    r.count = h & 0x0FFF;
    r.flags = quint8(h >> 12);
    qsizetype b = byte + 2;
    if (r.flags & Stamp) {
        quint64 v = 0;
        int shift = 0;
        uchar c = 0;
        do {
            c = uchar(bytes[b++]);
            v |= quint64(c & 0x7F) << shift;
            shift += 7;
        } while (c & 0x80);
        // Undoes the zigzag: 10 is +5, 5 is -3.
        r.stamp = stampBefore + (qint64(v >> 1) ^ -qint64(v & 1));
    }
    r.data = b;
    return r;
}

ReceiveFrameRecords::Record
ReceiveFrameRecords::fromMark(const QByteArray &bytes, const QList<quint16> &marks, qsizetype k) {
    // The first record has no mark, so mark k lies at 4 * (k - 1) and stands for record 16 * k.
    if (k == 0)
        return read(bytes, 0, 0, 0, 0);
    const qsizetype m = 4 * (k - 1);
    const qint64 stamp = qint32(quint32(marks[m + 2]) | (quint32(marks[m + 3]) << 16));
    return read(bytes, marks[m], marks[m + 1], stamp, int(k * kMarkEvery));
}

// Needs at least one record in bytes.
ReceiveFrameRecords::Record ReceiveFrameRecords::recordAt(const QByteArray &bytes,
                                                          const QList<quint16> &marks,
                                                          qsizetype local) {
    // The last mark at or before local.
    qsizetype lo = 0;
    qsizetype hi = marks.size() / 4;
    while (lo < hi) {
        // Rounded up, so that lo = mid moves on when lo and hi are neighbours; 0 means no mark
        // fits and the walk starts at the first record.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (marks[4 * (mid - 1) + 1] <= local)
            lo = mid;
        else
            hi = mid - 1;
    }
    Record r = fromMark(bytes, marks, lo);
    while (r.charPos + r.chars() <= local && r.end() < bytes.size())
        r = read(bytes, r.end(), r.charPos + r.chars(), r.stamp, r.index + 1);
    return r;
}

ReceiveFrameRecords::Record ReceiveFrameRecords::last() const {
    // m_length lies just past the last character, so the walk stops at the last record.
    return recordAt(m_bytes, m_marks, m_length);
}

qsizetype ReceiveFrameRecords::appendRecord(quint8 flags, qint32 msOfDay, QByteArrayView data) {
    // With flags, charsOf for no bytes is the prefix less one, which makes up for the missing
    // blank. With 10 characters left and Received alone, room is 8 and n is 2: 3 + 5 characters
    // fit, a third pair would need 11.
    const qsizetype room = kMaxChars - m_length - charsOf(flags, 0);
    const qsizetype n = std::min({data.size(), qsizetype(kMaxBytes), room / 3});
    if (n <= 0)
        return 0;
    qint64 stampBefore = 0;
    int index = 0;
    if (!m_bytes.isEmpty()) {
        const Record before = last();
        stampBefore = before.stamp;
        index = before.index + 1;
    }
    // Must come before the header is appended: the mark holds where the new record will begin.
    // Both positions fit 16 bits, as a record takes no more bytes than it shows characters.
    if (index > 0 && index % kMarkEvery == 0) {
        const auto stamp = quint32(qint32(stampBefore));
        m_marks.append(quint16(m_bytes.size()));
        m_marks.append(quint16(m_length));
        m_marks.append(quint16(stamp & 0xFFFF));
        m_marks.append(quint16(stamp >> 16));
    }
    if (m_bytes.capacity() < m_bytes.size() + n + 12)
        m_bytes.reserve(m_bytes.size() + n + 12 + kGrowth);
    char header[2];
    putHeader(header, int(n), flags);
    m_bytes.append(header, 2);
    if (flags & Stamp) {
        const qint64 delta = qint64(msOfDay) - stampBefore;
        // Zigzag keeps small changes short in both directions, such as the step back at midnight.
        // A change of 200 becomes 400, stored as 90 03.
        quint64 v = (quint64(delta) << 1) ^ quint64(delta >> 63);
        do {
            const auto c = uchar(v & 0x7F);
            v >>= 7;
            m_bytes.append(char(v ? c | 0x80 : c));
        } while (v);
    }
    m_bytes.append(data.first(n));
    m_length += qint32(charsOf(flags, n));
    return n;
}

qsizetype ReceiveFrameRecords::appendLine(const Line &line, QByteArrayView data) {
    const qsizetype taken = appendRecord(line.flags, line.msOfDay, data);
    // When nothing fitted, no line was begun here, so its bytes must not be added to the line
    // before.
    return taken == 0 ? 0 : taken + extendLine(data.sliced(taken));
}

qsizetype ReceiveFrameRecords::extendLine(QByteArrayView data) {
    qsizetype taken = 0;
    if (!m_bytes.isEmpty() && !data.isEmpty()) {
        const Record r = last();
        const qsizetype k =
            std::min({data.size(), qsizetype(kMaxBytes - r.count), (kMaxChars - m_length) / 3});
        if (k > 0) {
            if (m_bytes.capacity() < m_bytes.size() + k)
                m_bytes.reserve(m_bytes.size() + k + kGrowth);
            // The last record's bytes end the array, so it grows in place by a new count and the
            // bytes behind it. A record of 4000 bytes given 200 more takes 95; the other 105 go
            // into a record without flags.
            putHeader(m_bytes.data() + r.byte, int(r.count + k), r.flags);
            m_bytes.append(data.first(k));
            m_length += qint32(3 * k);
            taken = k;
        }
    }
    while (taken < data.size()) {
        const qsizetype n = appendRecord(0, 0, data.sliced(taken));
        if (n == 0)
            break;
        taken += n;
    }
    return taken;
}

void ReceiveFrameRecords::copy(const QByteArray &bytes, const QList<quint16> &marks, qsizetype from,
                               qsizetype n, char16_t *out) {
    if (n <= 0)
        return;
    Record r = recordAt(bytes, marks, from);
    qsizetype v = from - r.charPos;
    for (;;) {
        char prefix[1 + kStampChars + 3];
        int p = 0;
        if (r.flags & NewLine)
            prefix[p++] = '\n';
        if (r.flags & Stamp) {
            stampText(r.stamp, prefix + p);
            p += kStampChars;
        }
        if (r.flags & (Received | Sent)) {
            prefix[p++] = (r.flags & Sent) ? 'T' : 'R';
            prefix[p++] = 'X';
            prefix[p++] = ' ';
        }
        const char *d = bytes.constData() + r.data;
        const qsizetype chars = r.chars();
        // Shifts the index past the blank that opens a triple.
        const qsizetype skip = r.flags ? 1 : 0; // a line's first pair has no blank
        for (; v < chars && n > 0; ++v, --n)
            *out++ = v < p ? char16_t(prefix[v]) : hexTripleChar(d, v - p + skip);
        if (n == 0 || r.end() >= bytes.size())
            return;
        r = read(bytes, r.end(), r.charPos + chars, r.stamp, r.index + 1);
        v = 0;
    }
}

qsizetype ReceiveFrameRecords::lastNewLineBefore(const QByteArray &bytes,
                                                 const QList<quint16> &marks, qsizetype local) {
    if (local <= 0 || bytes.isEmpty())
        return -1;
    const Record at = recordAt(bytes, marks, local - 1);
    if ((at.flags & NewLine) && at.charPos < local)
        return at.charPos;
    // Records can be read forward only, so each group of 16 is walked from its mark, keeping the
    // last '\n' seen, before the group in front is tried. From record 35 the groups begin at 32,
    // 16 and 0.
    for (qsizetype k = at.index / kMarkEvery; k >= 0; --k) {
        qsizetype best = -1;
        Record r = fromMark(bytes, marks, k);
        for (;;) {
            if (r.charPos >= local)
                break;
            if (r.flags & NewLine)
                best = r.charPos;
            if (r.end() >= bytes.size() || r.index + 1 >= (k + 1) * kMarkEvery)
                break;
            r = read(bytes, r.end(), r.charPos + r.chars(), r.stamp, r.index + 1);
        }
        if (best >= 0)
            return best;
    }
    return -1;
}

qsizetype ReceiveFrameRecords::hexRunEnd(const QByteArray &bytes, const QList<quint16> &marks,
                                         qsizetype local, qsizetype enough) {
    if (bytes.isEmpty())
        return -1;
    Record r = recordAt(bytes, marks, local);
    // The true length of the prefix: the added 1 cancels the one charsOf takes off. Below, a
    // remainder of 1 is the first digit of a pair, as 0 is its blank.
    const qsizetype prefix = charsOf(r.flags, 0) + (r.flags ? 1 : 0);
    const qsizetype v = local - r.charPos;
    if (v < prefix || v >= r.chars() || (v - prefix + (r.flags ? 1 : 0)) % 3 != 1)
        return -1;
    qsizetype end = r.charPos + r.chars();
    while (end - local < enough && r.end() < bytes.size()) {
        r = read(bytes, r.end(), end, r.stamp, r.index + 1);
        // Flags begin another line, which ends the run.
        if (r.flags != 0)
            break;
        end += r.chars();
    }
    return end;
}

qsizetype ReceiveFrameRecords::firstNewLineFrom(const QByteArray &bytes,
                                                const QList<quint16> &marks, qsizetype local) {
    if (bytes.isEmpty())
        return -1;
    Record r = recordAt(bytes, marks, local);
    for (;;) {
        // The record holding local may have begun before it, and then its '\n' does not count.
        if ((r.flags & NewLine) && r.charPos >= local)
            return r.charPos;
        if (r.end() >= bytes.size())
            return -1;
        r = read(bytes, r.end(), r.charPos + r.chars(), r.stamp, r.index + 1);
    }
}
