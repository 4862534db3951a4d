#include "receive/ReceiveFindEngine.h"

#include "core/HexForm.h"

#include <QStringMatcher>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// memmem where the C library has it (glibc's is the fast one); a
// Boyer-Moore-Horspool search elsewhere (mingw has none).
const void *findBytes(const void *haystack, size_t size, const void *needle, size_t length) {
#ifdef Q_OS_WIN
    const auto *h = static_cast<const uchar *>(haystack);
    const auto *n = static_cast<const uchar *>(needle);
    if (length == 0)
        return h;
    const uchar *at = std::search(h, h + size, std::boyer_moore_horspool_searcher(n, n + length));
    return at == h + size ? nullptr : at;
#else
    return memmem(haystack, size, needle, length);
#endif
}
bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

bool pairsAt(const ReceiveText &text, qsizetype pos, qsizetype length) {
    if (pos > 0 && isHexDigit(text.at(pos - 1)))
        return false;
    return pos + length >= text.size() || !isHexDigit(text.at(pos + length));
}
} // namespace

namespace {
// The hex digits of typed when it is whole pairs spaced anyhow; empty otherwise.
QString pairDigits(const QString &typed) {
    QString digits;
    for (const QString &group : typed.split(u' ', Qt::SkipEmptyParts)) {
        for (const QChar c : group) {
            if (!isHexDigit(c.unicode()))
                return {};
        }
        if (group.size() % 2 != 0)
            return {};
        digits += group.toUpper();
    }
    return digits;
}

// The digits of the bytes that printable ASCII text stands for; empty when
// typed holds anything else.
QString characterDigits(const QString &typed) {
    QString digits;
    for (const QChar c : typed) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7F)
            return {};
        digits += QLatin1Char(hexDigit(u >> 4));
        digits += QLatin1Char(hexDigit(u));
    }
    return digits;
}
} // namespace

FindQuery makeFindQuery(const QString &typed, DisplayMode mode, Qt::CaseSensitivity cs,
                        HexLayout layout) {
    FindQuery query{typed, cs, false};
    if (mode != DisplayMode::Hex)
        return query;
    // Pairs only where every group of digits between blanks is whole pairs:
    // "D 0" is looked for as typed.
    QString digits = pairDigits(typed);
    if (digits.isEmpty() && layout == HexLayout::Dump)
        digits = characterDigits(typed);
    if (digits.isEmpty())
        return query;
    QString pairs;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        if (i > 0)
            pairs += u' ';
        pairs += QStringView(digits).sliced(i, 2);
    }
    return FindQuery{pairs, Qt::CaseInsensitive, true};
}

namespace {
char16_t folded(char16_t c) {
    return QChar(c).toCaseFolded().unicode();
}

bool same(char16_t a, char16_t b, Qt::CaseSensitivity cs) {
    return a == b || (cs == Qt::CaseInsensitive && folded(a) == folded(b));
}

uchar foldedByte(uchar b) {
    return b >= 'A' && b <= 'Z' ? uchar(b | 0x20) : b;
}

qsizetype floorDiv3(qsizetype v) {
    return v >= 0 ? v / 3 : -((-v + 2) / 3);
}

// What case folding does beyond ASCII, for a search of UTF-8 bytes that
// folds only ASCII letters: the units beyond ASCII that fold into ASCII (as
// the Kelvin sign does into 'k'), and the units that share their folding
// with no other unit.
struct FoldTable {
    std::vector<bool> alone = std::vector<bool>(0x10000);
    QList<char16_t> intoAscii;
    FoldTable() {
        std::vector<quint8> sharing(0x10000);
        for (char32_t u = 0; u < 0x10000; ++u) {
            if (QChar::isSurrogate(u))
                continue;
            quint8 &n = sharing[folded(char16_t(u))];
            n = quint8(std::min(n + 1, 2));
            if (u >= 0x80 && folded(char16_t(u)) < 0x80)
                intoAscii.append(char16_t(u));
        }
        for (char32_t u = 0; u < 0x10000; ++u)
            alone[u] = !QChar::isSurrogate(u) && sharing[folded(char16_t(u))] == 1;
    }
};

const FoldTable &foldTable() {
    static const FoldTable table;
    return table;
}

QByteArray utf8Of(char16_t u) {
    return QString(QChar(u)).toUtf8();
}

// One alignment of the needle on the triples " XX" of a hex piece: byte j of
// the bytes from the match's first triple must have (b & mask[j]) == value[j].
struct HexPhase {
    bool possible = false;
    std::vector<uchar> mask;
    std::vector<uchar> value;
    // The longest run of wholly given bytes, looked for with memmem first.
    qsizetype fullFrom = 0;
    QByteArray full;

    bool fits(const uchar *bytes) const {
        for (size_t j = 0; j < mask.size(); ++j) {
            if ((bytes[j] & mask[j]) != value[j])
                return false;
        }
        return true;
    }
};

HexPhase hexPhase(QStringView needle, int phase, Qt::CaseSensitivity cs) {
    HexPhase h;
    const qsizetype count = (phase + needle.size() - 1) / 3 + 1;
    h.mask.assign(size_t(count), 0);
    h.value.assign(size_t(count), 0);
    for (qsizetype j = 0; j < needle.size(); ++j) {
        const qsizetype v = phase + j;
        const auto k = size_t(v / 3);
        const char16_t c = needle[j].unicode();
        if (v % 3 == 0) {
            if (!same(c, u' ', cs))
                return h;
            continue;
        }
        int digit = 0;
        while (digit < 16 && !same(c, char16_t(hexDigit(unsigned(digit))), cs))
            ++digit;
        if (digit == 16)
            return h;
        const bool high = v % 3 == 1;
        h.mask[k] |= high ? 0xF0 : 0x0F;
        h.value[k] |= uchar(high ? digit << 4 : digit);
    }
    h.possible = true;
    qsizetype run = 0;
    for (qsizetype k = 0; k < count; ++k) {
        run = h.mask[size_t(k)] == 0xFF ? run + 1 : 0;
        if (run > h.full.size()) {
            h.fullFrom = k - run + 1;
            h.full = QByteArray(reinterpret_cast<const char *>(h.value.data()) + h.fullFrom, run);
        }
    }
    return h;
}

// The needle prepared once, searched for in the stored form: in hex pieces
// as bytes by their alignment on the triples, in text pieces as UTF-8 bytes
// (folding ASCII letters when case does not matter), and through characters
// where the stored form cannot say (a needle with surrogates, a fold beyond
// ASCII) and across the borders of pieces.
class Finder {
public:
    Finder(const ReceiveText &text, const FindQuery &query)
        : m_text(text)
        , m_query(query)
        , m_length(query.needle.size())
        , m_matcher(query.needle, query.caseSensitivity) {
        const QStringView needle = m_query.needle;
        const bool surrogates =
            std::any_of(needle.begin(), needle.end(), [](QChar c) { return c.isSurrogate(); });
        if (surrogates) {
            m_textWay = TextWay::Characters;
        } else if (query.caseSensitivity == Qt::CaseSensitive) {
            m_textWay = TextWay::Bytes;
            m_utf8 = ReceiveText::storedUtf8(m_query.needle);
        } else {
            const FoldTable &table = foldTable();
            m_textWay = TextWay::Folded;
            for (const QChar c : needle) {
                if (c.unicode() >= 0x80 && !table.alone[c.unicode()])
                    m_textWay = TextWay::Characters;
            }
            if (m_textWay == TextWay::Folded) {
                m_utf8 = ReceiveText::storedUtf8(m_query.needle);
                for (char &b : m_utf8)
                    b = char(foldedByte(uchar(b)));
                for (const char16_t u : table.intoAscii) {
                    if (m_utf8.contains(char(folded(u))))
                        m_intoAscii.append(utf8Of(u));
                }
                m_skip.fill(m_utf8.size());
                for (qsizetype i = 0; i + 1 < m_utf8.size(); ++i) {
                    const auto b = uchar(m_utf8[i]);
                    m_skip[b] = m_utf8.size() - 1 - i;
                    if (b >= 'a' && b <= 'z')
                        m_skip[b & ~0x20] = m_utf8.size() - 1 - i;
                }
            }
        }
        // A character no ASCII unit matches cannot be found in pieces of a
        // byte a unit, unless it is U+FFFD.
        m_noneInAscii = std::any_of(needle.begin(), needle.end(), [&](QChar c) {
            if (c == QChar::ReplacementCharacter)
                return false;
            for (char16_t t = 0; t < 0x80; ++t) {
                if (same(t, c.unicode(), query.caseSensitivity))
                    return false;
            }
            return true;
        });
        if (!surrogates) {
            for (int phase = 0; phase < 3; ++phase)
                m_hex[size_t(phase)] = hexPhase(needle, phase, query.caseSensitivity);
        }
    }

    qsizetype find(qsizetype from, qsizetype to, bool backward,
                   const std::atomic_bool &cancel) const {
        from = std::max<qsizetype>(0, from);
        to = std::min(to, m_text.size() - m_length + 1);
        if (m_length == 0 || from >= to)
            return -1;
        qsizetype result = -1;
        std::vector<ReceiveText::Piece> pieces;
        m_text.forEachPiece(from, [&](const ReceiveText::Piece &p) {
            if (p.start >= to || cancel.load(std::memory_order_relaxed))
                return false;
            if (backward) {
                pieces.push_back(p);
                return true;
            }
            result = inPiece(p, from, to, false);
            return result < 0;
        });
        for (auto it = pieces.rbegin(); it != pieces.rend() && result < 0; ++it) {
            if (cancel.load(std::memory_order_relaxed))
                return -1;
            result = inPiece(*it, from, to, true);
        }
        return cancel.load(std::memory_order_relaxed) ? -1 : result;
    }

private:
    enum class TextWay { Bytes, Folded, Characters };

    bool accept(qsizetype pos) const {
        return !m_query.wholePairs || pairsAt(m_text, pos, m_length);
    }

    // Matches starting in piece p and in [from, to): those inside it, then
    // those that run on into the pieces behind (in the other order backward).
    qsizetype inPiece(const ReceiveText::Piece &p, qsizetype from, qsizetype to,
                      bool backward) const {
        const qsizetype u0 = std::max<qsizetype>(0, from - p.start);
        const qsizetype u1 = std::min(to - p.start, p.length - m_length + 1);
        const qsizetype a = std::max(from, p.start + std::max<qsizetype>(0, u1));
        const qsizetype b = std::min(to, p.start + p.length);
        qsizetype r = -1;
        if (backward && a < b)
            r = characters(a, b, true);
        if (r < 0 && u0 < u1)
            r = inside(p, u0, u1, backward);
        if (r < 0 && !backward && a < b)
            r = characters(a, b, false);
        return r;
    }

    // Starts in [a, b), through the characters.
    qsizetype characters(qsizetype a, qsizetype b, bool backward) const {
        const QString chars = m_text.mid(a, b - a + m_length - 1);
        if (!backward) {
            for (qsizetype i = m_matcher.indexIn(chars); i >= 0 && i < b - a;
                 i = m_matcher.indexIn(chars, i + 1)) {
                if (accept(a + i))
                    return a + i;
            }
            return -1;
        }
        qsizetype i = chars.lastIndexOf(m_query.needle, b - a - 1, m_query.caseSensitivity);
        while (i >= 0) {
            if (accept(a + i))
                return a + i;
            if (i == 0)
                break;
            i = chars.lastIndexOf(m_query.needle, i - 1, m_query.caseSensitivity);
        }
        return -1;
    }

    // The first (forward) or last accepted of the candidates that next
    // gives in ascending order (-1 when there are no more).
    template <typename Next> qsizetype pick(Next next, bool backward) const {
        if (!backward) {
            for (qsizetype pos = next(); pos >= 0; pos = next()) {
                if (accept(pos))
                    return pos;
            }
            return -1;
        }
        std::vector<qsizetype> all;
        for (qsizetype pos = next(); pos >= 0; pos = next())
            all.push_back(pos);
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (accept(*it))
                return *it;
        }
        return -1;
    }

    // Matches that start at units [u0, u1) of p and end inside it.
    qsizetype inside(const ReceiveText::Piece &p, qsizetype u0, qsizetype u1, bool backward) const {
        if (p.hex)
            return insideHex(p, u0, u1, backward);
        if (p.charactersOnly)
            return characters(p.start + u0, p.start + u1, backward);
        if (p.byteIsUnit && m_noneInAscii)
            return -1;
        if (m_textWay == TextWay::Characters ||
            (m_textWay == TextWay::Folded && !p.byteIsUnit && holdsIntoAscii(p)))
            return characters(p.start + u0, p.start + u1, backward);
        const auto *d = reinterpret_cast<const uchar *>(p.bytes.data());
        const qsizetype b0 = p.byteOfUnit(u0);
        const qsizetype b1 = p.byteOfUnit(u1);
        const qsizetype end = std::min(p.bytes.size(), b1 + m_utf8.size() - 1);
        qsizetype at = b0;
        return pick(
            [&]() -> qsizetype {
                const qsizetype m =
                    m_textWay == TextWay::Bytes ? bytesAt(d, at, end) : foldedAt(d, at, end);
                if (m < 0 || m >= b1)
                    return -1;
                at = m + 1;
                return p.start + p.unitOfByte(m);
            },
            backward);
    }

    bool holdsIntoAscii(const ReceiveText::Piece &p) const {
        return std::any_of(m_intoAscii.begin(), m_intoAscii.end(),
                           [&](const QByteArray &u) { return p.bytes.contains(u); });
    }

    // The first occurrence of the UTF-8 needle in d[at, end), -1 if none.
    qsizetype bytesAt(const uchar *d, qsizetype at, qsizetype end) const {
        const void *m = findBytes(d + at, size_t(std::max<qsizetype>(0, end - at)),
                                  m_utf8.constData(), size_t(m_utf8.size()));
        return m ? qsizetype(static_cast<const uchar *>(m) - d) : -1;
    }

    // The same with ASCII letters folded (Horspool on the last byte).
    qsizetype foldedAt(const uchar *d, qsizetype at, qsizetype end) const {
        const qsizetype n = m_utf8.size();
        const auto *needle = reinterpret_cast<const uchar *>(m_utf8.constData());
        const uchar last = needle[n - 1];
        for (qsizetype i = at; i + n <= end; i += m_skip[d[i + n - 1]]) {
            if (foldedByte(d[i + n - 1]) != last)
                continue;
            qsizetype j = 0;
            while (j < n - 1 && foldedByte(d[i + j]) == needle[j])
                ++j;
            if (j == n - 1)
                return i;
        }
        return -1;
    }

    // Matches in a hex piece: local unit u is the triples' character
    // u + head, so a match starting there lies at byte (u + head) / 3 in the
    // phase (u + head) % 3.
    qsizetype insideHex(const ReceiveText::Piece &p, qsizetype u0, qsizetype u1,
                        bool backward) const {
        qsizetype best = -1;
        for (int phase = 0; phase < 3; ++phase) {
            const HexPhase &h = m_hex[size_t(phase)];
            if (!h.possible)
                continue;
            // Bytes k with u0 <= 3k + phase - head < u1.
            const qsizetype kLo = floorDiv3(u0 + p.head - phase + 2);
            const qsizetype kHi = floorDiv3(u1 - 1 + p.head - phase) + 1;
            if (kLo >= kHi)
                continue;
            const auto *d = reinterpret_cast<const uchar *>(p.bytes.data());
            const qsizetype size = p.bytes.size();
            qsizetype k = std::max<qsizetype>(0, kLo);
            const qsizetype r = pick(
                [&]() -> qsizetype {
                    while (k < kHi) {
                        qsizetype c = k;
                        if (!h.full.isEmpty()) {
                            const qsizetype from = k + h.fullFrom;
                            const qsizetype end =
                                std::min(size, kHi + h.fullFrom + h.full.size() - 1);
                            const void *m =
                                findBytes(d + from, size_t(std::max<qsizetype>(0, end - from)),
                                          h.full.constData(), size_t(h.full.size()));
                            if (!m)
                                return k = kHi, -1;
                            c = qsizetype(static_cast<const uchar *>(m) - d) - h.fullFrom;
                        }
                        k = c + 1;
                        if (c < kHi && h.fits(d + c))
                            return p.start + 3 * c + phase - p.head;
                    }
                    return -1;
                },
                backward);
            if (r >= 0 && (best < 0 || (backward ? r > best : r < best)))
                best = r;
        }
        return best;
    }

    const ReceiveText &m_text;
    FindQuery m_query;
    qsizetype m_length;
    QStringMatcher m_matcher;
    TextWay m_textWay = TextWay::Characters;
    QByteArray m_utf8; // Folded: with ASCII letters in lower case
    std::array<qsizetype, 256> m_skip{};
    // Folded: the UTF-8 of units beyond ASCII that fold into the needle's
    // letters; a piece holding one is searched through its characters.
    QList<QByteArray> m_intoAscii;
    std::array<HexPhase, 3> m_hex;
    bool m_noneInAscii = false;
};
} // namespace

qsizetype findInRange(const ReceiveText &text, qsizetype from, qsizetype to, const FindQuery &query,
                      bool backward, const std::atomic_bool &cancel) {
    return Finder(text, query).find(from, to, backward, cancel);
}

namespace {
// A gigabyte is looked through in parts, one thread each; the parts behind
// the winning one stop.
constexpr qsizetype kMinPart = 16 * kFindSlice;
} // namespace

qsizetype findInParts(const ReceiveText &text, qsizetype from, qsizetype to, const FindQuery &query,
                      bool backward, const std::atomic_bool &cancel) {
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    const qsizetype span = std::max<qsizetype>(0, to - from);
    const int parts = int(std::clamp<qsizetype>(span / kMinPart, 1, threads));
    const Finder finder(text, query);
    if (parts == 1)
        return finder.find(from, to, backward, cancel);
    const qsizetype partSize = (span + parts - 1) / parts;
    std::atomic<int> best{parts}; // the winning part so far; parts: none
    std::vector<qsizetype> found(size_t(parts), -1);
    const auto searchPart = [&](int part) {
        // Part 0 lies at the start going forward, at the end going backward.
        const qsizetype lo =
            backward ? std::max(from, to - (part + 1) * partSize) : from + part * partSize;
        const qsizetype hi = backward ? to - part * partSize : std::min(to, lo + partSize);
        for (qsizetype at = 0; at < hi - lo; at += kFindSlice) {
            if (cancel.load(std::memory_order_relaxed) || best.load() < part)
                return;
            const qsizetype count = std::min(kFindSlice, hi - lo - at);
            const qsizetype sliceFrom = backward ? hi - at - count : lo + at;
            const qsizetype pos = finder.find(sliceFrom, sliceFrom + count, backward, cancel);
            if (pos >= 0) {
                found[size_t(part)] = pos;
                int current = best.load();
                while (part < current && !best.compare_exchange_weak(current, part)) {
                }
                return;
            }
        }
    };
    std::vector<std::thread> workers;
    for (int part = 1; part < parts; ++part)
        workers.emplace_back(searchPart, part);
    searchPart(0);
    for (std::thread &worker : workers)
        worker.join();
    const int winner = best.load();
    return winner < parts && !cancel ? found[size_t(winner)] : -1;
}
