/*
 * Compiles each usable rule into up to two search strings, one for characters and one for hex
 * pairs, then looks for both in a widened copy of the painted range. A map with one flag per
 * copied character tells pairs from text, and a hit counts only where its whole length is of the
 * needle's kind. Until setRules has stored a needle, matches returns nothing.
 */
#include "ReceiveHighlighter.h"

#include "core/HexForm.h"

#include <QStringMatcher>

#include <algorithm>

namespace {
QString pairsOf(const QByteArray &bytes) {
    QString s;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Blanks go between pairs only, so n bytes give 3n - 1 characters and a needle can still
        // match right before a line end.
        if (i > 0)
            s += u' ';
        s += QLatin1Char(hexDigit(uchar(bytes[i]) >> 4));
        s += QLatin1Char(hexDigit(uchar(bytes[i])));
    }
    return s;
}

bool printableAscii(const QString &s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u' ' && c < u'\x7f'; });
}

// Pairs stand between blanks and line ends; this keeps a stamp's digits out.
bool pairBorder(const QString &s, qsizetype i) {
    // Beyond the copy counts as a border. For a hit that add() keeps, this can only be the text's
    // own start or end, since elsewhere the m_reach margin leaves a character on either side.
    if (i < 0 || i >= s.size())
        return true;
    const char16_t c = s.at(i).unicode();
    return c == u' ' || c == u'\n' || c == u'\r';
}
} // namespace

void ReceiveHighlighter::setRules(const QList<HighlightRule> &rules) {
    m_needles.clear();
    m_reach = 0;
    for (const HighlightRule &r : rules) {
        if (!r.enabled || r.pattern.isEmpty())
            continue;
        Needle n;
        n.color = r.color;
        if (r.hex) {
            const QByteArray bytes = HighlightRules::hexBytes(r.pattern);
            if (bytes.isEmpty())
                continue;
            n.pairs = pairsOf(bytes);
            // A single byte of 0x80 or more leaves the text needle empty: 4F 4B is also sought as
            // "OK", C3 A9 only as pairs.
            if (std::all_of(bytes.begin(), bytes.end(), [](char b) { return uchar(b) < 0x80; }))
                n.text = QString::fromLatin1(bytes);
        } else {
            n.text = r.pattern;
            if (printableAscii(r.pattern))
                n.pairs = pairsOf(r.pattern.toLatin1());
        }
        m_reach = std::max({m_reach, n.text.size(), n.pairs.size()});
        m_needles.push_back(n);
    }
}

std::vector<ReceiveHighlighter::Match>
ReceiveHighlighter::matches(const ReceiveText &text, qsizetype from, qsizetype to) const {
    std::vector<Match> out;
    if (m_needles.empty() || text.isEmpty())
        return out;
    // With m_reach 5, painting [100, 200) copies [95, 205), so a needle of 5 starting at 96 is
    // found whole.
    const qsizetype a = std::max<qsizetype>(0, from - m_reach);
    const qsizetype b = std::min(text.size(), to + m_reach);
    if (a >= b)
        return out;
    const QString s = text.mid(a, b - a);
    // Which characters are hex pairs (either layout) rather than text.
    std::vector<bool> pairs(size_t(s.size()), false);
    text.forEachPiece(a, [&](const ReceiveText::Piece &p) {
        if (p.start >= b)
            return false;
        if (p.hex || p.charactersOnly) {
            // The first piece may begin before the copy and the last may end behind it, so both
            // ends are clamped to the map.
            const qsizetype lo = std::max(p.start, a) - a;
            const qsizetype hi = std::min(p.start + p.length, b) - a;
            std::fill(pairs.begin() + lo, pairs.begin() + hi, true);
        }
        return true;
    });
    auto inKind = [&](qsizetype i, qsizetype n, bool hex) {
        for (qsizetype k = i; k < i + n; ++k) {
            if (pairs[size_t(k)] != hex)
                return false;
        }
        return true;
    };
    auto add = [&](qsizetype i, qsizetype n, const QColor &color) {
        if (a + i < to && a + i + n > from)
            out.push_back({a + i, a + i + n, color});
    };
    for (const Needle &n : m_needles) {
        if (!n.text.isEmpty()) {
            const QStringMatcher m(n.text);
            // Stepping by one rather than by the needle's length finds overlapping hits: "aa" in
            // "aaa" matches at 0 and 1.
            for (qsizetype i = m.indexIn(s); i >= 0; i = m.indexIn(s, i + 1)) {
                if (inKind(i, n.text.size(), false))
                    add(i, n.text.size(), n.color);
            }
        }
        if (!n.pairs.isEmpty()) {
            const QStringMatcher m(n.pairs);
            for (qsizetype i = m.indexIn(s); i >= 0; i = m.indexIn(s, i + 1)) {
                if (pairBorder(s, i - 1) && pairBorder(s, i + n.pairs.size()) &&
                    inKind(i, n.pairs.size(), true))
                    add(i, n.pairs.size(), n.color);
            }
        }
    }
    return out;
}
