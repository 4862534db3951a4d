#include "ReceiveText.h"

#include <algorithm>

namespace {
bool fitsLatin1(QStringView text) {
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

bool isTerminator(char16_t c) {
    return c == u'\r' || c == u'\n';
}

enum CharClass { Blank, Word, Other, Break };

CharClass classOf(QChar c) {
    const char16_t u = c.unicode();
    if (u == u' ' || u == u'\t')
        return Blank;
    if (isTerminator(u))
        return Break;
    if (c.isLetterOrNumber() || u == u'_' || c.isSurrogate())
        return Word;
    return Other;
}
} // namespace

void ReceiveText::Chunk::rescan() {
    terminators.clear();
    const qsizetype n = length();
    if (wide) {
        const char16_t *d = reinterpret_cast<const char16_t *>(utf16.constData());
        for (qsizetype i = 0; i < n; ++i) {
            if (isTerminator(d[i]))
                terminators.push_back(qint32(i));
        }
    } else {
        const char *d = latin1.constData();
        for (qsizetype i = 0; i < n; ++i) {
            if (d[i] == '\r' || d[i] == '\n')
                terminators.push_back(qint32(i));
        }
    }
}

void ReceiveText::widen(Chunk &chunk) {
    if (chunk.wide)
        return;
    QString text;
    text.reserve(std::max(kChunkChars, chunk.latin1.size()));
    text.append(QLatin1StringView(chunk.latin1));
    chunk.utf16 = std::move(text);
    chunk.latin1 = QByteArray();
    chunk.wide = true;
}

void ReceiveText::seal(Chunk &chunk) {
    if (chunk.wide)
        chunk.utf16.squeeze();
    else
        chunk.latin1.squeeze();
}

qsizetype ReceiveText::chunkIndex(qsizetype pos) const {
    const qsizetype shifted = pos + m_origin;
    const auto it = std::upper_bound(m_chunks.begin(), m_chunks.end(), shifted,
                                     [](qsizetype p, const Chunk &c) { return p < c.start; });
    return std::max<qsizetype>(0, qsizetype(it - m_chunks.begin()) - 1);
}

void ReceiveText::shiftFrom(qsizetype index, qsizetype delta) {
    for (auto i = size_t(index); i < m_chunks.size(); ++i)
        m_chunks[i].start += delta;
}

ReceiveText::Chunk &ReceiveText::appendableChunk(bool wide) {
    if (!m_chunks.empty()) {
        Chunk &last = m_chunks.back();
        if (last.length() < kChunkChars) {
            if (wide && !last.wide) {
                if (last.length() < kChunkChars / 4)
                    widen(last);
                else
                    seal(last);
            }
            if (!wide || last.wide) {
                // Grow once to the full chunk, never geometrically past it.
                if (last.wide && last.utf16.capacity() < kChunkChars)
                    last.utf16.reserve(kChunkChars);
                else if (!last.wide && last.latin1.capacity() < kChunkChars)
                    last.latin1.reserve(kChunkChars);
                return last;
            }
        } else {
            seal(last);
        }
    }
    Chunk &c = m_chunks.emplace_back();
    c.start = m_origin + m_size;
    c.wide = wide;
    if (wide)
        c.utf16.reserve(kChunkChars);
    else
        c.latin1.reserve(kChunkChars);
    return c;
}

void ReceiveText::append(QStringView text) {
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype room = kChunkChars;
        if (!m_chunks.empty() && m_chunks.back().length() < kChunkChars)
            room = kChunkChars - m_chunks.back().length();
        QStringView piece = text.sliced(i, std::min(room, text.size() - i));
        const bool wide = !fitsLatin1(piece);
        Chunk &c = appendableChunk(wide);
        if (c.length() + piece.size() > kChunkChars) // a fresh chunk after a seal
            piece = piece.first(kChunkChars - c.length());
        const qsizetype base = c.length();
        if (c.wide) {
            c.utf16.append(piece);
        } else {
            const qsizetype old = c.latin1.size();
            c.latin1.resize(old + piece.size());
            char *d = c.latin1.data() + old;
            for (qsizetype k = 0; k < piece.size(); ++k)
                d[k] = char(piece[k].unicode());
        }
        for (qsizetype k = 0; k < piece.size(); ++k) {
            if (isTerminator(piece[k].unicode()))
                c.terminators.push_back(qint32(base + k));
        }
        m_size += piece.size();
        i += piece.size();
    }
}

void ReceiveText::appendLatin1(QByteArrayView latin1) {
    qsizetype i = 0;
    while (i < latin1.size()) {
        Chunk &c = appendableChunk(false);
        const QByteArrayView piece =
            latin1.sliced(i, std::min(kChunkChars - c.length(), latin1.size() - i));
        const qsizetype base = c.length();
        if (c.wide)
            c.utf16.append(QLatin1StringView(piece));
        else
            c.latin1.append(piece);
        const char *d = piece.data();
        for (qsizetype k = 0; k < piece.size(); ++k) {
            if (d[k] == '\r' || d[k] == '\n')
                c.terminators.push_back(qint32(base + k));
        }
        m_size += piece.size();
        i += piece.size();
    }
}

void ReceiveText::insert(qsizetype pos, QStringView text) {
    if (text.isEmpty())
        return;
    if (pos >= m_size) {
        append(text);
        return;
    }
    pos = std::max<qsizetype>(0, pos);
    const qsizetype ci = chunkIndex(pos);
    Chunk &c = m_chunks[size_t(ci)];
    const qsizetype offset = pos - chunkStart(ci);
    const bool wide = !fitsLatin1(text);
    qsizetype replaced = 1;
    if (c.length() + text.size() <= kChunkChars) {
        if (wide)
            widen(c);
        if (c.wide) {
            c.utf16.insert(offset, text);
        } else {
            QByteArray bytes(text.size(), Qt::Uninitialized);
            for (qsizetype k = 0; k < text.size(); ++k)
                bytes[k] = char(text[k].unicode());
            c.latin1.insert(offset, bytes);
        }
        c.rescan();
    } else {
        // Split into half-full chunks, so that typing nearby stays cheap.
        QString content = mid(chunkStart(ci), c.length());
        content.insert(offset, text);
        const qsizetype base = c.start;
        std::vector<Chunk> pieces;
        for (qsizetype k = 0; k < content.size(); k += kChunkChars / 2) {
            const QStringView part =
                QStringView(content).sliced(k, std::min(kChunkChars / 2, content.size() - k));
            Chunk &p = pieces.emplace_back();
            p.start = base + k;
            p.wide = !fitsLatin1(part);
            if (p.wide)
                p.utf16 = part.toString();
            else
                p.latin1 = part.toLatin1();
            p.rescan();
        }
        m_chunks.erase(m_chunks.begin() + ci);
        m_chunks.insert(m_chunks.begin() + ci, std::make_move_iterator(pieces.begin()),
                        std::make_move_iterator(pieces.end()));
        replaced = qsizetype(pieces.size());
    }
    m_size += text.size();
    shiftFrom(ci + replaced, text.size());
}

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
    qsizetype i = chunkIndex(pos);
    qsizetype eraseBegin = -1;
    qsizetype eraseEnd = -1;
    for (; i < qsizetype(m_chunks.size()); ++i) {
        const qsizetype cs = chunkStart(i);
        if (cs >= end)
            break;
        Chunk &c = m_chunks[size_t(i)];
        const qsizetype len = c.length();
        const qsizetype a = std::max(pos, cs) - cs;
        const qsizetype b = std::min(end, cs + len) - cs;
        if (a == 0 && b == len) {
            if (eraseBegin < 0)
                eraseBegin = i;
            eraseEnd = i + 1;
            continue;
        }
        if (c.wide)
            c.utf16.remove(a, b - a);
        else
            c.latin1.remove(a, b - a);
        if (c.length() < kChunkChars / 4 && &c != &m_chunks.back())
            seal(c);
        c.rescan();
        if (a == 0) // its front went: it now starts where the removal began
            c.start = m_origin + pos;
    }
    qsizetype after = i;
    if (eraseBegin >= 0) {
        m_chunks.erase(m_chunks.begin() + eraseBegin, m_chunks.begin() + eraseEnd);
        after -= eraseEnd - eraseBegin;
    }
    m_size -= count;
    if (pos == 0) {
        m_origin += count;
        m_chunks.front().start = m_origin;
    } else {
        shiftFrom(after, -count);
    }
}

void ReceiveText::clear() {
    m_chunks.clear();
    m_size = 0;
    m_origin = 0;
}

char16_t ReceiveText::at(qsizetype pos) const {
    const qsizetype ci = chunkIndex(pos);
    return m_chunks[size_t(ci)].at(pos - chunkStart(ci));
}

void ReceiveText::copy(qsizetype pos, qsizetype count, char16_t *out) const {
    if (count <= 0)
        return;
    qsizetype ci = chunkIndex(pos);
    qsizetype offset = pos - chunkStart(ci);
    while (count > 0) {
        const Chunk &c = m_chunks[size_t(ci)];
        const qsizetype n = std::min(count, c.length() - offset);
        if (c.wide) {
            std::copy_n(reinterpret_cast<const char16_t *>(c.utf16.constData()) + offset, n, out);
        } else {
            const uchar *d = reinterpret_cast<const uchar *>(c.latin1.constData()) + offset;
            for (qsizetype k = 0; k < n; ++k)
                out[k] = d[k];
        }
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

qsizetype ReceiveText::leadingSpaces() const {
    qsizetype n = 0;
    for (const Chunk &c : m_chunks) {
        const qsizetype len = c.length();
        qsizetype k = 0;
        while (k < len && c.at(k) == u' ')
            ++k;
        n += k;
        if (k < len)
            break;
    }
    return n;
}

qsizetype ReceiveText::trailingSpaces() const {
    qsizetype n = 0;
    for (auto it = m_chunks.rbegin(); it != m_chunks.rend(); ++it) {
        const qsizetype len = it->length();
        qsizetype k = len;
        while (k > 0 && it->at(k - 1) == u' ')
            --k;
        n += len - k;
        if (k > 0)
            break;
    }
    return n;
}

qsizetype ReceiveText::lastTerminatorBefore(qsizetype pos) const {
    if (pos <= 0 || m_chunks.empty())
        return -1;
    pos = std::min(pos, m_size);
    qsizetype ci = chunkIndex(pos - 1);
    {
        const Chunk &c = m_chunks[size_t(ci)];
        const qint32 local = qint32(pos - 1 - chunkStart(ci));
        const auto it = std::upper_bound(c.terminators.begin(), c.terminators.end(), local);
        if (it != c.terminators.begin())
            return chunkStart(ci) + *(it - 1);
    }
    for (--ci; ci >= 0; --ci) {
        const Chunk &c = m_chunks[size_t(ci)];
        if (!c.terminators.empty())
            return chunkStart(ci) + c.terminators.back();
    }
    return -1;
}

qsizetype ReceiveText::nextTerminator(qsizetype pos) const {
    if (pos >= m_size)
        return m_size;
    pos = std::max<qsizetype>(0, pos);
    qsizetype ci = chunkIndex(pos);
    {
        const Chunk &c = m_chunks[size_t(ci)];
        const qint32 local = qint32(pos - chunkStart(ci));
        const auto it = std::lower_bound(c.terminators.begin(), c.terminators.end(), local);
        if (it != c.terminators.end())
            return chunkStart(ci) + *it;
    }
    for (++ci; ci < qsizetype(m_chunks.size()); ++ci) {
        const Chunk &c = m_chunks[size_t(ci)];
        if (!c.terminators.empty())
            return chunkStart(ci) + c.terminators.front();
    }
    return m_size;
}

int ReceiveText::terminatorLength(qsizetype pos) const {
    return at(pos) == u'\r' && pos + 1 < m_size && at(pos + 1) == u'\n' ? 2 : 1;
}

qsizetype ReceiveText::paragraphStart(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, m_size);
    qsizetype t = lastTerminatorBefore(pos);
    if (t >= 0 && t == pos - 1 && pos < m_size && at(t) == u'\r' && at(pos) == u'\n')
        t = lastTerminatorBefore(t); // pos is the '\n' of a "\r\n"
    return t + 1;
}

qsizetype ReceiveText::bytesUsed() const {
    qsizetype bytes = 0;
    for (const Chunk &c : m_chunks) {
        bytes += qsizetype(sizeof(Chunk));
        bytes += c.wide ? c.utf16.capacity() * 2 : c.latin1.capacity();
        bytes += qsizetype(c.terminators.capacity() * sizeof(qint32));
    }
    return bytes;
}

bool ReceiveText::splits(qsizetype pos) const {
    if (pos <= 0 || pos >= m_size)
        return false;
    const char16_t before = at(pos - 1);
    const char16_t after = at(pos);
    return (before == u'\r' && after == u'\n') ||
           (QChar::isHighSurrogate(before) && QChar::isLowSurrogate(after));
}

qsizetype ReceiveText::characterStart(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, m_size);
    return splits(pos) ? pos - 1 : pos;
}

qsizetype ReceiveText::nextCharacter(qsizetype pos) const {
    if (pos >= m_size)
        return m_size;
    pos = std::max<qsizetype>(0, pos);
    return splits(pos + 1) ? pos + 2 : pos + 1;
}

qsizetype ReceiveText::previousCharacter(qsizetype pos) const {
    if (pos <= 0)
        return 0;
    pos = std::min(pos, m_size);
    return splits(pos - 1) ? pos - 2 : pos - 1;
}

qsizetype ReceiveText::nextWord(qsizetype pos) const {
    pos = std::max<qsizetype>(0, pos);
    if (pos >= m_size)
        return m_size;
    if (classOf(at(pos)) == Break)
        return nextCharacter(pos);
    const QString window = mid(pos, kWordScan);
    qsizetype i = 0;
    const CharClass first = classOf(window.at(0));
    if (first != Blank) {
        while (i < window.size() && classOf(window.at(i)) == first)
            ++i;
    }
    while (i < window.size() && classOf(window.at(i)) == Blank)
        ++i;
    return pos + i;
}

qsizetype ReceiveText::previousWord(qsizetype pos) const {
    pos = std::min(pos, m_size);
    if (pos <= 0)
        return 0;
    if (classOf(at(pos - 1)) == Break)
        return previousCharacter(pos);
    const qsizetype from = std::max<qsizetype>(0, pos - kWordScan);
    const QString window = mid(from, pos - from);
    qsizetype i = window.size();
    while (i > 0 && classOf(window.at(i - 1)) == Blank)
        --i;
    if (i > 0) {
        const CharClass k = classOf(window.at(i - 1));
        if (k != Break) {
            while (i > 0 && classOf(window.at(i - 1)) == k)
                --i;
        }
    }
    return from + i;
}

std::pair<qsizetype, qsizetype> ReceiveText::wordAt(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, m_size);
    if (m_size == 0)
        return {pos, pos};
    if (pos >= m_size || classOf(at(pos)) == Break) {
        // Behind the end of a line: the word before it.
        if (pos == 0)
            return {pos, pos};
        const qsizetype before = previousCharacter(pos);
        if (classOf(at(before)) == Break)
            return {pos, pos};
        pos = before;
    }
    const CharClass k = classOf(at(pos));
    const qsizetype from = std::max<qsizetype>(0, pos - kWordScan);
    const qsizetype to = std::min(m_size, pos + kWordScan);
    const QString window = mid(from, to - from);
    qsizetype a = pos - from;
    qsizetype b = a;
    while (a > 0 && classOf(window.at(a - 1)) == k)
        --a;
    while (b < window.size() && classOf(window.at(b)) == k)
        ++b;
    return {from + a, from + b};
}
