/*
 * Keeps a growing, editable UTF-16 text as a table of pieces and answers range, line and byte
 * lookups from their compact forms. Appends go to the last piece while its form matches and it has
 * room; otherwise that piece is sealed and a new one begun. Insert and remove rebuild only the
 * pieces they touch, swap them into the table and then correct the starts behind or the origin.
 * Reads find a piece by its stored start, which is the position plus m_origin. Terminators and
 * marks are written together with the bytes they describe, and line and byte lookups depend on
 * that.
 */
#include "ReceiveText.h"

#include "core/HexForm.h"

#include <algorithm>

namespace {

bool isTerminator(char16_t c) {
    return c == u'\r' || c == u'\n';
}

// One decoded code point: the bytes it takes in the store and the UTF-16 units it yields. Readers
// advance a byte and a unit cursor by these, so U+00E9 moves them by 2 and 1, a surrogate pair by
// 4 and 2.
struct CodePoint {
    int bytes = 1;
    int units = 1;
    char16_t unit[2] = {0, 0};
};

// One code point of the store's UTF-8 at d (lone surrogates included).
CodePoint decode(const uchar *d) {
    CodePoint cp;
    // The replacement byte has to be tested before the ranges; the last branch would take 0xFF for
    // the lead of a four-byte sequence and swallow the three bytes behind it.
    const uchar b = d[0];
    if (b < 0x80) {
        cp.unit[0] = b;
    } else if (b == uchar(ReceiveText::kReplacementByte)) {
        cp.unit[0] = QChar::ReplacementCharacter;
    } else if (b < 0xE0) {
        cp.bytes = 2;
        cp.unit[0] = char16_t(((b & 0x1F) << 6) | (d[1] & 0x3F));
    } else if (b < 0xF0) {
        cp.bytes = 3;
        cp.unit[0] = char16_t(((b & 0x0F) << 12) | ((d[1] & 0x3F) << 6) | (d[2] & 0x3F));
    } else {
        cp.bytes = 4;
        cp.units = 2;
        const char32_t c = (char32_t(b & 0x07) << 18) | (char32_t(d[1] & 0x3F) << 12) |
                           (char32_t(d[2] & 0x3F) << 6) | char32_t(d[3] & 0x3F);
        cp.unit[0] = QChar::highSurrogate(c);
        cp.unit[1] = QChar::lowSurrogate(c);
    }
    return cp;
}
} // namespace

// ---- one chunk ----------------------------------------------------------------

char16_t ReceiveText::Chunk::at(qsizetype i) const {
    char16_t c = 0;
    copy(i, 1, &c);
    return c;
}

// The range must lie inside the chunk; nothing here checks it. Hex and Bytewise reach the first
// unit by arithmetic, while Utf8 has to decode forward from a mark.
void ReceiveText::Chunk::copy(qsizetype from, qsizetype n, char16_t *out) const {
    const char *d = bytes.constData();
    switch (kind) {
    case Kind::Hex: {
        // Counted over uncut triples: with head 1, unit 0 is position 1, the first digit of the
        // first byte.
        qsizetype v = from + head;
        for (qsizetype k = 0; k < n; ++k)
            out[k] = hexTripleChar(d, v++);
        return;
    }
    case Kind::Bytewise: {
        const auto *u = reinterpret_cast<const uchar *>(d) + from;
        for (qsizetype k = 0; k < n; ++k)
            out[k] = u[k] == uchar(kReplacementByte) ? char16_t(QChar::ReplacementCharacter) : u[k];
        return;
    }
    case Kind::Frames:
        ReceiveFrameRecords::copy(bytes, marks, from, n, out);
        return;
    case Kind::Utf8:
        break;
    }
    // From the nearest mark before from, code point by code point.
    const auto *u = reinterpret_cast<const uchar *>(d);
    // The marks begin with unit kMarkUnits, so unit 64 * k has entry k - 1. For from = 130, k is 2
    // and marks[1] leads to unit 128. If that entry carries kLowHalf, its byte begins a pair whose
    // first unit is 127, and counting starts there.
    const qsizetype k = from / kMarkUnits;
    qsizetype byte = 0;
    qsizetype unit = 0;
    if (k > 0) {
        const quint16 m = marks.at(k - 1);
        byte = m & ~kLowHalf;
        unit = k * kMarkUnits - ((m & kLowHalf) ? 1 : 0);
    }
    const qsizetype end = from + n;
    while (unit < end) {
        const CodePoint cp = decode(u + byte);
        // A range may begin on a pair's second unit or end on its first, so each half is tested on
        // its own.
        for (int h = 0; h < cp.units; ++h) {
            if (unit + h >= from && unit + h < end)
                *out++ = cp.unit[h];
        }
        unit += cp.units;
        byte += cp.bytes;
    }
}

// Alternates between whole runs of single-byte units and single wider code points. For "ab",
// U+00E9, "c" it takes 2, 1 and 1 units. It stops early only when the chunk has no room for the
// next code point, so the caller must go on from the returned count.
qsizetype ReceiveText::appendToText(Chunk &c, QStringView text) {
    qsizetype taken = 0;
    const qsizetype n = text.size();
    const char16_t *s = reinterpret_cast<const char16_t *>(text.data());
    while (taken < n) {
        if (const qsizetype k = appendByteRun(c, s + taken, n - taken); k > 0) {
            taken += k;
            continue;
        }
        const int units = appendCodePoint(c, s + taken, n - taken);
        if (units == 0)
            break;
        taken += units;
    }
    return taken;
}

// Returns 0 both when the chunk is full and when the next unit needs more than a byte;
// appendToText then tries appendCodePoint, which tells the two apart.
qsizetype ReceiveText::appendByteRun(Chunk &c, const char16_t *s, qsizetype n) {
    const qsizetype unit = c.length;
    const qsizetype off = c.bytes.size();
    const qsizetype room = std::min(kChunkChars - unit, kTextChunkBytes - off);
    const qsizetype most = std::min(room, n);
    qsizetype k = 0;
    while (k < most && (s[k] < 0x80 || s[k] == QChar::ReplacementCharacter))
        ++k;
    if (k == 0)
        return 0;
    if (c.kind == Kind::Utf8) {
        // Marks each multiple of 64 that falls into the run. With unit = 100, off = 130 and k = 50
        // that is unit 128 alone, at byte 130 + 28 = 158. Unit 0 gets no mark, as decoding starts
        // there anyway.
        for (qsizetype m = (unit + kMarkUnits - 1) / kMarkUnits * kMarkUnits; m < unit + k;
             m += kMarkUnits) {
            if (m > 0)
                c.marks.append(quint16(off + m - unit));
        }
    }
    // Read before the resize, after which back() would be one of the new bytes. It lets a '\n'
    // that opens this run join a '\r' that ended the previous append.
    const char last = off > 0 ? c.bytes.back() : char(0);
    c.bytes.resize(off + k);
    char *d = c.bytes.data() + off;
    for (qsizetype i = 0; i < k; ++i) {
        const char16_t u = s[i];
        if (u == u'\r' || u == u'\n')
            noteTerminator(c, unit + i, char(u), i > 0 ? d[i - 1] : last);
        d[i] = u == QChar::ReplacementCharacter ? kReplacementByte : char(u);
    }
    c.length += qint32(k);
    return k;
}

// A surrogate without its partner takes the three-byte branch and so reads back unchanged. Room is
// tested before anything is written, so a result of 0 leaves the chunk as it was, and a pair is
// never stored by half for lack of room.
int ReceiveText::appendCodePoint(Chunk &c, const char16_t *s, qsizetype n) {
    const char16_t u = s[0];
    int need = 1;
    int units = 1;
    if (u < 0x80)
        need = 1;
    else if (u < 0x800)
        need = 2;
    else if (QChar::isHighSurrogate(u) && n > 1 && QChar::isLowSurrogate(s[1]))
        need = 4, units = 2;
    else
        need = 3;
    const qsizetype unit = c.length;
    const qsizetype off = c.bytes.size();
    if (unit + units > kChunkChars || off + need > kTextChunkBytes)
        return 0;
    // Until now each unit was one byte, so the marks to catch up on equal their unit numbers: at
    // unit 200 they are 64, 128 and 192. The loop stops short of unit itself, whose mark is added
    // below; including it would enter it twice and shift all later entries.
    if (u >= 0x80 && c.kind == Kind::Bytewise) {
        c.kind = Kind::Utf8;
        for (qsizetype m = kMarkUnits; m < unit; m += kMarkUnits)
            c.marks.append(quint16(m));
    }
    if (c.kind == Kind::Utf8) {
        if (unit > 0 && unit % kMarkUnits == 0)
            c.marks.append(quint16(off));
        // A pair that begins at unit 63 holds unit 64 as its second half, so the mark names the
        // pair's first byte and sets the top bit. Offsets stay below kTextChunkBytes (32767),
        // which keeps that bit free.
        if (units == 2 && (unit + 1) % kMarkUnits == 0)
            c.marks.append(quint16(off | kLowHalf));
    }
    if (need == 1) {
        if (isTerminator(u))
            noteTerminator(c, unit, char(u), off > 0 ? c.bytes.back() : char(0));
        c.bytes.append(char(u));
    } else if (need == 2) {
        const char e[2] = {char(0xC0 | (u >> 6)), char(0x80 | (u & 0x3F))};
        c.bytes.append(e, 2);
    } else if (need == 3) {
        const char e[3] = {char(0xE0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3F)),
                           char(0x80 | (u & 0x3F))};
        c.bytes.append(e, 3);
    } else {
        const char32_t cp = QChar::surrogateToUcs4(u, s[1]);
        const char e[4] = {char(0xF0 | (cp >> 18)), char(0x80 | ((cp >> 12) & 0x3F)),
                           char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
        c.bytes.append(e, 4);
    }
    c.length += units;
    return units;
}

// before: the unit before it, when that is a single byte.
void ReceiveText::noteTerminator(Chunk &c, qsizetype unit, char t, char before) {
    // For "ab\r\n" the '\r' is entered as 2 and the '\n' then overwrites it with 3, leaving one
    // entry per line end. A pair split over two chunks keeps both entries, because each chunk sees
    // only its own units.
    if (t == '\n' && before == '\r' && !c.terminators.isEmpty() && c.terminators.back() == unit - 1)
        c.terminators.back() = quint16(unit); // the pair is found by its '\n'
    else
        c.terminators.append(quint16(unit));
}

// Drops spare capacity once appending moves on to another piece. A sealed piece can still become
// the last one again after an edit; the append functions then reserve anew.
void ReceiveText::seal(Chunk &c) {
    c.bytes.squeeze();
    c.terminators.squeeze();
    c.marks.squeeze();
}

// Each chunk gets at most slice units, fewer when its bytes run out first. A new chunk has room
// for any code point, so every round makes progress. A pair cut at a slice's end is stored as two
// lone halves, which read back as the same two units.
std::deque<ReceiveText::Chunk> ReceiveText::textChunks(QStringView text, qsizetype start,
                                                       qsizetype slice) {
    std::deque<Chunk> out;
    qsizetype i = 0;
    while (i < text.size()) {
        Chunk &c = out.emplace_back();
        c.start = start + i;
        const qsizetype took = appendToText(c, text.sliced(i, std::min(slice, text.size() - i)));
        i += took;
        seal(c);
    }
    return out;
}

// Works in positions over uncut triples and widens the range to whole bytes. With head 0, from = 4
// and to = 8, bytes 1 and 2 are kept with head 1 and tail 1, which shows 6 - 2 = 4 characters.
// When a cut falls inside a triple, the parts on both sides keep that byte and hide different
// characters of it.
ReceiveText::Chunk ReceiveText::hexPart(const Chunk &c, qsizetype from, qsizetype to) {
    const qsizetype v0 = from + c.head;
    const qsizetype v1 = to + c.head;
    const qsizetype b0 = v0 / 3;
    const qsizetype b1 = (v1 + 2) / 3;
    Chunk part;
    part.kind = Kind::Hex;
    part.start = c.start + from;
    part.length = qint32(to - from);
    part.head = quint8(v0 - 3 * b0);
    part.tail = quint8(3 * b1 - v1);
    part.bytes = c.bytes.sliced(b0, b1 - b0);
    return part;
}

QString ReceiveText::chunkText(const Chunk &c) const {
    QString s(c.length, Qt::Uninitialized);
    c.copy(0, c.length, reinterpret_cast<char16_t *>(s.data()));
    return s;
}

// ---- the text ------------------------------------------------------------------

qsizetype ReceiveText::chunkIndex(qsizetype pos) const {
    // Chunk starts include m_origin, so a position has to be raised by it before the search. The
    // lower bound of 0 is no valid index in an empty table; callers rule that case out.
    return std::max<qsizetype>(0, m_chunks.lastStartingBy(pos + m_origin));
}

void ReceiveText::shiftFrom(qsizetype index, qsizetype delta) {
    m_chunks.shiftFrom(index, delta);
}

// Returns a text chunk with at least one free unit and four free bytes, enough for the longest
// sequence. A pair can still fail to fit when a single unit is left, which append handles.
ReceiveText::Chunk &ReceiveText::appendableText() {
    if (!m_chunks.empty()) {
        Chunk &last = m_chunks.editBack();
        if (last.isText() && last.length < kChunkChars &&
            last.bytes.size() + 4 <= kTextChunkBytes) {
            // Grow once to the full chunk, never geometrically past it.
            if (last.bytes.capacity() < kChunkChars)
                last.bytes.reserve(kChunkChars);
            return last;
        }
        seal(last);
    }
    Chunk &c = m_chunks.emplaceBack();
    c.start = m_origin + m_size;
    c.bytes.reserve(kChunkChars);
    return c;
}

void ReceiveText::append(QStringView text) {
    qsizetype i = 0;
    while (i < text.size()) {
        Chunk &c = appendableText();
        const qsizetype took = appendToText(c, text.sliced(i));
        if (took == 0) { // a pair that does not fit: the next chunk takes it
            // At 16383 units appendableText would hand out this same chunk again, since one unit
            // is still free, and the loop would never end. So a new chunk is opened here directly.
            seal(c);
            Chunk &fresh = m_chunks.emplaceBack();
            fresh.start = m_origin + m_size;
            fresh.bytes.reserve(kChunkChars);
            continue;
        }
        m_size += took;
        i += took;
    }
}

// Pure ASCII is copied as bytes without a detour through UTF-16. A single byte from 0x80 up sends
// the whole input through append, because such a character takes two bytes in the store.
void ReceiveText::appendLatin1(QByteArrayView latin1) {
    const bool ascii =
        std::all_of(latin1.begin(), latin1.end(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii) {
        append(QString::fromLatin1(latin1));
        return;
    }
    qsizetype i = 0;
    while (i < latin1.size()) {
        Chunk &c = appendableText();
        const qsizetype room = std::min(kChunkChars - c.length, kTextChunkBytes - c.bytes.size());
        const QByteArrayView piece = latin1.sliced(i, std::min(room, latin1.size() - i));
        const qsizetype base = c.length;
        const qsizetype byteBase = c.bytes.size();
        // The new bytes are ASCII, but the chunk may hold wider characters from before, and its
        // marks must go on without a gap, as in appendByteRun.
        if (c.kind == Kind::Utf8) {
            for (qsizetype m = (base + kMarkUnits - 1) / kMarkUnits * kMarkUnits;
                 m < base + piece.size(); m += kMarkUnits) {
                if (m > 0)
                    c.marks.append(quint16(byteBase + m - base));
            }
        }
        const char *d = piece.data();
        qsizetype done = 0;
        for (qsizetype k = 0; k < piece.size(); ++k) {
            if (d[k] == '\r' || d[k] == '\n') {
                // Bytes are appended up to the terminator, not including it, so that back() is the
                // unit before it. For "a\r\n" the '\n' finds the '\r' there and both become one
                // entry. c.length grows only after the loop, which is why positions count from
                // base.
                c.bytes.append(piece.sliced(done, k - done));
                done = k;
                noteTerminator(c, base + k, d[k], c.bytes.isEmpty() ? char(0) : c.bytes.back());
            }
        }
        c.bytes.append(piece.sliced(done));
        c.length += qint32(piece.size());
        m_size += piece.size();
        i += piece.size();
    }
}

// The last piece is continued only if it is hex, ends on a whole triple and has room, and if the
// new bytes start with a blank. Anything else would break the rule that characters follow from
// bytes by arithmetic, as only the first and last triple of a piece can be cut.
void ReceiveText::appendHex(QByteArrayView bytes, bool withLeadingBlank) {
    qsizetype i = 0;
    bool blank = withLeadingBlank;
    while (i < bytes.size()) {
        Chunk *c = nullptr;
        if (!m_chunks.empty()) {
            Chunk &last = m_chunks.editBack();
            if (blank && last.kind == Kind::Hex && last.tail == 0 &&
                last.bytes.size() < kHexChunkBytes)
                c = &last;
            else
                seal(last);
        }
        qsizetype added = 0;
        if (!c) {
            c = &m_chunks.emplaceBack();
            c->kind = Kind::Hex;
            c->start = m_origin + m_size;
            // Without the leading blank the first triple loses one character: bytes AB CD show as
            // "AB CD", 3 * 2 - 1 = 5 characters. Only the first piece of a call can start this
            // way; blank is set after each round.
            c->head = blank ? 0 : 1;
            added = blank ? 0 : -1;
        }
        if (c->bytes.capacity() < kHexChunkBytes)
            c->bytes.reserve(kHexChunkBytes);
        const qsizetype n = std::min(kHexChunkBytes - c->bytes.size(), bytes.size() - i);
        c->bytes.append(bytes.sliced(i, n));
        added += 3 * n;
        c->length += qint32(added);
        m_size += added;
        i += n;
        blank = true;
    }
}

ReceiveText::Chunk &ReceiveText::appendableFrames(bool fresh) {
    if (!m_chunks.empty()) {
        Chunk &last = m_chunks.editBack();
        if (!fresh && last.kind == Kind::Frames)
            return last;
        seal(last);
    }
    Chunk &c = m_chunks.emplaceBack();
    c.kind = Kind::Frames;
    c.start = m_origin + m_size;
    return c;
}

// The first bytes go in with the line's beginning, the rest with extendLine, possibly over several
// pieces. While nothing has been taken, appendLine is tried again on a new piece. With no bytes at
// all, no line is written.
void ReceiveText::appendFrameLine(const FrameLine &line, QByteArrayView bytes) {
    qsizetype taken = 0;
    bool fresh = false;
    while (taken < bytes.size()) {
        Chunk &c = appendableFrames(fresh);
        const qint32 before = c.length;
        ReceiveFrameRecords records(c.bytes, c.marks, c.length);
        const qsizetype n =
            taken == 0 ? records.appendLine(line, bytes) : records.extendLine(bytes.sliced(taken));
        // The line shows more than its bytes, so the growth is taken from the chunk's length, not
        // from n.
        m_size += c.length - before;
        taken += n;
        fresh = n == 0 || taken < bytes.size(); // the piece is full
    }
}

void ReceiveText::extendFrameLine(QByteArrayView bytes) {
    // insert and remove rewrite a frame piece they cut as text, so a line begun by appendFrameLine
    // may no longer end in a Frames piece.
    if (m_chunks.empty() || m_chunks.back().kind != Kind::Frames) {
        appendHex(bytes, true); // the line was edited: the same characters
        return;
    }
    qsizetype taken = 0;
    bool fresh = false;
    while (taken < bytes.size()) {
        Chunk &c = appendableFrames(fresh);
        const qint32 before = c.length;
        const qsizetype n =
            ReceiveFrameRecords(c.bytes, c.marks, c.length).extendLine(bytes.sliced(taken));
        m_size += c.length - before;
        taken += n;
        fresh = n == 0 || taken < bytes.size();
    }
}

// Replaces one chunk by its parts and moves the starts of all chunks behind it. The new parts
// already carry correct starts, so the shift begins after the last of them; shifting them too
// would count the text twice.
void ReceiveText::insert(qsizetype pos, QStringView text) {
    if (text.isEmpty())
        return;
    if (pos >= m_size) {
        append(text);
        return;
    }
    pos = std::max<qsizetype>(0, pos);
    qsizetype ci = chunkIndex(pos);
    qsizetype offset = pos - chunkStart(ci);
    // Typing behind text that stands before a hex piece goes into that text.
    if (offset == 0 && ci > 0 && m_chunks[ci - 1].isText()) {
        --ci;
        offset = m_chunks[ci].length;
    }
    // Refers into the table, so all parts have to be built before replace below.
    const Chunk &c = m_chunks[ci];
    std::deque<Chunk> parts;
    if (c.kind == Kind::Hex) {
        if (offset > 0)
            parts.push_back(hexPart(c, 0, offset));
        for (Chunk &t : textChunks(text, c.start + offset, kChunkChars))
            parts.push_back(std::move(t));
        Chunk right = hexPart(c, offset, c.length);
        // hexPart sets the start the piece had before the edit; the inserted text now stands in
        // front of it.
        right.start += text.size();
        parts.push_back(std::move(right));
    } else {
        // Text and frame pieces are written out as characters and stored again as text, which also
        // rebuilds terminators and marks. A frame piece gives up its form here.
        QString content = chunkText(c);
        content.insert(offset, text);
        // Split into half-full chunks, so that typing nearby stays cheap.
        parts = textChunks(content, c.start,
                           content.size() <= kChunkChars ? kChunkChars : kChunkChars / 2);
    }
    const auto count = qsizetype(parts.size());
    m_chunks.replace(ci, ci + 1, std::move(parts));
    m_size += text.size();
    shiftFrom(ci + count, text.size());
}

// Walks the chunks that overlap the range, collects what remains of each and puts those parts in
// place of all of them. Both arguments are clamped, so a range that reaches over the end removes
// only what is there.
void ReceiveText::remove(qsizetype pos, qsizetype count) {
    pos = std::clamp<qsizetype>(pos, 0, m_size);
    count = std::clamp<qsizetype>(count, 0, m_size - pos);
    if (count == 0)
        return;
    if (count == m_size) {
        clear();
        return;
    }
    const qsizetype end = pos + count;
    const qsizetype first = chunkIndex(pos);
    const qsizetype firstStart = m_chunks[first].start;
    std::deque<Chunk> parts;
    qsizetype i = first;
    for (; i < m_chunks.size(); ++i) {
        const qsizetype cs = chunkStart(i);
        if (cs >= end)
            break;
        const Chunk &c = m_chunks[i];
        const qsizetype len = c.length;
        // The removed part in the chunk's own units. With a chunk at 100 of length 50 and a range
        // of 120 to 400, a is 20 and b is 50, so just the front part is kept.
        const qsizetype a = std::max(pos, cs) - cs;
        const qsizetype b = std::min(end, cs + len) - cs;
        if (a == 0 && b == len)
            continue;
        if (c.kind == Kind::Hex) {
            if (a > 0)
                parts.push_back(hexPart(c, 0, a));
            if (b < len)
                parts.push_back(hexPart(c, b, len));
        } else {
            QString content = chunkText(c);
            content.remove(a, b - a);
            for (Chunk &t : textChunks(content, 0, kChunkChars))
                parts.push_back(std::move(t));
        }
    }
    // The parts stand where the first chunk stood (at the new origin when the
    // front went), one behind the other.
    qsizetype at = pos == 0 ? m_origin + count : firstStart;
    for (Chunk &p : parts) {
        p.start = at;
        at += p.length;
    }
    const auto kept = qsizetype(parts.size());
    m_chunks.replace(first, i, std::move(parts));
    m_size -= count;
    if (pos == 0)
        m_origin += count;
    else
        shiftFrom(first + kept, -count);
}

void ReceiveText::clear() {
    m_chunks.clear();
    m_size = 0;
    // No stored start is left that counts from the old origin, so it can return to 0.
    m_origin = 0;
}

char16_t ReceiveText::at(qsizetype pos) const {
    const qsizetype ci = chunkIndex(pos);
    return m_chunks[ci].at(pos - chunkStart(ci));
}

void ReceiveText::copy(qsizetype pos, qsizetype count, char16_t *out) const {
    if (count <= 0)
        return;
    qsizetype ci = chunkIndex(pos);
    // Only the first chunk is entered in the middle; each later one is read from its beginning.
    qsizetype offset = pos - chunkStart(ci);
    while (count > 0) {
        const Chunk &c = m_chunks[ci];
        const qsizetype n = std::min(count, c.length - offset);
        c.copy(offset, n, out);
        out += n;
        count -= n;
        offset = 0;
        ++ci;
    }
}

QString ReceiveText::mid(qsizetype pos, qsizetype count) const {
    pos = std::clamp<qsizetype>(pos, 0, m_size);
    count = std::clamp<qsizetype>(count, 0, m_size - pos);
    QString out(count, Qt::Uninitialized);
    copy(pos, count, reinterpret_cast<char16_t *>(out.data()));
    return out;
}

// Goes on to the next chunk only while a chunk consists of blanks throughout. Text of nothing but
// blanks gives size(), here and in trailingSpaces.
qsizetype ReceiveText::leadingSpaces() const {
    qsizetype n = 0;
    for (qsizetype ci = 0; ci < m_chunks.size(); ++ci) {
        const Chunk &c = m_chunks[ci];
        qsizetype k = 0;
        if (c.isText()) { // a blank is one byte and one unit
            const char *d = c.bytes.constData();
            while (k < c.length && d[k] == ' ')
                ++k;
        } else {
            while (k < c.length && c.at(k) == u' ')
                ++k;
        }
        n += k;
        if (k < c.length)
            break;
    }
    return n;
}

qsizetype ReceiveText::trailingSpaces() const {
    qsizetype n = 0;
    for (qsizetype ci = m_chunks.size() - 1; ci >= 0; --ci) {
        const Chunk &c = m_chunks[ci];
        qsizetype k = 0;
        if (c.isText()) {
            // Stepping back bytewise is sound in UTF-8, where the bytes of a longer sequence are
            // all 0x80 or above and cannot equal a blank.
            const char *d = c.bytes.constData() + c.bytes.size();
            while (k < c.length && d[-1 - k] == ' ')
                ++k;
        } else {
            while (k < c.length && c.at(c.length - 1 - k) == u' ')
                ++k;
        }
        n += k;
        if (k < c.length)
            break;
    }
    return n;
}

// Position of the last '\r' or '\n' strictly before pos, or -1. It looks at the chunk holding pos
// - 1 first, since at a chunk's border the one holding pos would have nothing before it. Hex
// pieces have an empty index and are passed over.
qsizetype ReceiveText::lastTerminatorBefore(qsizetype pos) const {
    if (pos <= 0 || m_chunks.empty())
        return -1;
    pos = std::min(pos, m_size);
    qsizetype ci = chunkIndex(pos - 1);
    if (const Chunk &c = m_chunks[ci]; c.kind == Kind::Frames) {
        const qsizetype t =
            ReceiveFrameRecords::lastNewLineBefore(c.bytes, c.marks, pos - chunkStart(ci));
        if (t >= 0)
            return chunkStart(ci) + t;
    } else {
        const qsizetype local = pos - chunkStart(ci);
        const auto it = std::lower_bound(c.terminators.begin(), c.terminators.end(), local,
                                         [](quint16 t, qsizetype p) { return t < p; });
        // The '\r' of a "\r\n" is not in the index: it stands before an
        // indexed '\n'.
        if (it != c.terminators.end() && *it == local && c.at(local) == u'\n' &&
            c.at(local - 1) == u'\r')
            return pos - 1;
        if (it != c.terminators.begin())
            return chunkStart(ci) + *(it - 1);
    }
    for (--ci; ci >= 0; --ci) {
        const Chunk &c = m_chunks[ci];
        if (c.kind == Kind::Frames) {
            if (const qsizetype t =
                    ReceiveFrameRecords::lastNewLineBefore(c.bytes, c.marks, c.length);
                t >= 0)
                return chunkStart(ci) + t;
            continue;
        }
        if (!c.terminators.isEmpty())
            return chunkStart(ci) + c.terminators.back();
    }
    return -1;
}

// When the search starts before a "\r\n" it reports the '\r', although the index holds the '\n'.
// For "ab\r\n" with entry 3, local 0 to 2 give 2; local 3 gives 3, as the '\r' already lies
// behind.
qsizetype ReceiveText::firstTerminatorFrom(qsizetype ci, qsizetype local) const {
    const Chunk &c = m_chunks[ci];
    if (c.kind == Kind::Frames) {
        const qsizetype t = ReceiveFrameRecords::firstNewLineFrom(c.bytes, c.marks, local);
        return t < 0 ? -1 : chunkStart(ci) + t;
    }
    const auto it = std::lower_bound(c.terminators.begin(), c.terminators.end(), local,
                                     [](quint16 t, qsizetype p) { return t < p; });
    if (it == c.terminators.end())
        return -1;
    const qsizetype t = *it;
    if (t > local && c.at(t) == u'\n' && c.at(t - 1) == u'\r')
        return chunkStart(ci) + t - 1;
    return chunkStart(ci) + t;
}

qsizetype ReceiveText::nextTerminator(qsizetype pos) const {
    if (pos >= m_size)
        return m_size;
    pos = std::max<qsizetype>(0, pos);
    qsizetype ci = chunkIndex(pos);
    if (const qsizetype t = firstTerminatorFrom(ci, pos - chunkStart(ci)); t >= 0)
        return t;
    for (++ci; ci < m_chunks.size(); ++ci) {
        if (const qsizetype t = firstTerminatorFrom(ci, 0); t >= 0)
            return t;
    }
    return m_size;
}

// Reads through at, so a pair whose halves lie in different chunks also counts as 2.
int ReceiveText::terminatorLength(qsizetype pos) const {
    return at(pos) == u'\r' && pos + 1 < m_size && at(pos + 1) == u'\n' ? 2 : 1;
}

qsizetype ReceiveText::paragraphStart(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, m_size);
    qsizetype t = lastTerminatorBefore(pos);
    // In "ab\r\ncd" position 3 is the '\n'. The first lookup finds the '\r' at 2, which would make
    // the '\n' a paragraph of its own; looking again before 2 finds nothing, so the start is 0.
    // Position 5 finds the '\n' at 3 and gives 4.
    if (t >= 0 && t == pos - 1 && pos < m_size && at(t) == u'\r' && at(pos) == u'\n')
        t = lastTerminatorBefore(t); // pos is the '\n' of a "\r\n"
    return t + 1;
}

qsizetype ReceiveText::hexRunEnd(qsizetype pos, qsizetype enough) const {
    if (pos < 0 || pos >= m_size)
        return -1;
    qsizetype ci = chunkIndex(pos);
    const Chunk *c = &m_chunks[ci];
    if (c->kind == Kind::Frames) {
        const qsizetype end =
            ReceiveFrameRecords::hexRunEnd(c->bytes, c->marks, pos - chunkStart(ci), enough);
        return end < 0 ? -1 : chunkStart(ci) + end;
    }
    // Within a triple, 0 is the blank and 1 the first digit, so a remainder of 1 means that pos
    // begins a pair.
    if (c->kind != Kind::Hex || (pos - chunkStart(ci) + c->head) % 3 != 1)
        return -1;
    qsizetype end = chunkStart(ci) + c->length;
    // The pattern carries over a border only if neither side is cut there. Pieces count whole, so
    // the end returned for hex pieces can lie beyond pos + enough.
    while (end - pos < enough && ci + 1 < m_chunks.size()) {
        const Chunk &next = m_chunks[ci + 1];
        if (c->tail != 0 || next.kind != Kind::Hex || next.head != 0)
            break;
        end += next.length;
        c = &next;
        ++ci;
    }
    return end;
}

void ReceiveText::forEachPiece(qsizetype pos,
                               const std::function<bool(const Piece &)> &visit) const {
    if (m_chunks.empty() || pos >= m_size)
        return;
    // Starts with the piece that holds pos, so the first one visited may begin before it; visitors
    // have to compare with p.start themselves.
    for (qsizetype ci = chunkIndex(std::max<qsizetype>(0, pos)); ci < m_chunks.size(); ++ci) {
        const Chunk &c = m_chunks[ci];
        Piece p;
        p.start = c.start - m_origin;
        p.length = c.length;
        p.hex = c.kind == Kind::Hex;
        p.bytes = QByteArrayView(c.bytes);
        p.head = c.head;
        p.tail = c.tail;
        p.byteIsUnit = c.kind == Kind::Bytewise;
        p.charactersOnly = c.kind == Kind::Frames;
        p.marks = c.marks.constData();
        p.markCount = c.marks.size();
        if (!visit(p))
            return;
    }
}

namespace {
int sequenceBytes(uchar lead) {
    // As in decode, 0xFF has to be sorted out first, or it would count as four bytes.
    if (lead == uchar(ReceiveText::kReplacementByte))
        return 1;
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}
} // namespace

qsizetype ReceiveText::Piece::byteOfUnit(qsizetype unit) const {
    if (byteIsUnit)
        return unit;
    const auto *d = reinterpret_cast<const uchar *>(bytes.data());
    // A mark for the end of the text may not exist yet: a piece of 128 units can have just the one
    // for unit 64, as the one for 128 comes with the next append. Limiting k to markCount then
    // walks on from unit 64.
    const qsizetype k = std::min(unit / kMarkUnits, markCount);
    qsizetype byte = 0;
    qsizetype u = 0;
    if (k > 0) {
        const quint16 m = marks[k - 1];
        byte = m & ~kLowHalf;
        u = k * kMarkUnits - ((m & kLowHalf) ? 1 : 0);
    }
    while (u < unit) {
        const int n = sequenceBytes(d[byte]);
        const int units = n == 4 ? 2 : 1;
        if (u + units > unit)
            break; // unit is a pair's second half
        u += units;
        byte += n;
    }
    return byte;
}

// The reverse of byteOfUnit. The marks ascend by byte once kLowHalf is masked off, so a binary
// search finds the last one not behind byte, and the rest is counted one sequence at a time.
qsizetype ReceiveText::Piece::unitOfByte(qsizetype byte) const {
    if (byteIsUnit)
        return byte;
    const auto *d = reinterpret_cast<const uchar *>(bytes.data());
    // The last mark at or before byte.
    const quint16 *it =
        std::upper_bound(marks, marks + markCount, byte,
                         [](qsizetype b, quint16 m) { return b < qsizetype(m & ~kLowHalf); });
    qsizetype b = 0;
    qsizetype u = 0;
    if (it != marks) {
        const auto k = qsizetype(it - marks);
        const quint16 m = marks[k - 1];
        b = m & ~kLowHalf;
        u = k * kMarkUnits - ((m & kLowHalf) ? 1 : 0);
    }
    while (b < byte) {
        const int n = sequenceBytes(d[b]);
        u += n == 4 ? 2 : 1;
        b += n;
    }
    return u;
}

QByteArray ReceiveText::storedUtf8(QStringView text) {
    // Replacing on the encoded bytes cannot hit the middle of another character, since a UTF-8
    // lead byte never occurs inside a sequence.
    QByteArray utf8 = text.toUtf8();
    if (text.contains(QChar::ReplacementCharacter))
        utf8.replace("\xEF\xBF\xBD", QByteArrayView(&kReplacementByte, 1));
    return utf8;
}

// Counts capacities, so room reserved in the last piece is included. Storage shared with a
// snapshot is counted in full for each of the two.
qsizetype ReceiveText::bytesUsed() const {
    qsizetype bytes = 0;
    for (qsizetype ci = 0; ci < m_chunks.size(); ++ci) {
        const Chunk &c = m_chunks[ci];
        bytes += qsizetype(sizeof(Chunk));
        bytes += c.bytes.capacity();
        bytes += (c.terminators.capacity() + c.marks.capacity()) * qsizetype(sizeof(quint16));
    }
    return bytes;
}
