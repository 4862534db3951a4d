/*
 * Cuts a byte stream into lines and turns each into one plot sample. feed() finds the line ends
 * and carries an unfinished line over to the next call; parseLine() splits a whole line into
 * tokens, reads them with parsePlotNumber() and appends the values to the batch. Channel ids come
 * from PlotChannels through two small caches, which spare the usual line a lookup per value.
 */
#include "plot/TextLineParser.h"

#include "core/HexForm.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
enum : unsigned char { Plain = 0, Separator = 1, LineEnd = 2 };

// Bytes not set here stay Plain, NUL and those from 0x80 up included. The index is cast to
// unsigned char because a plain char may be negative.
struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses() {
        of[(unsigned char)','] = Separator;
        of[(unsigned char)';'] = Separator;
        of[(unsigned char)' '] = Separator;
        of[(unsigned char)'\t'] = Separator;
        of[(unsigned char)'\n'] = LineEnd;
        of[(unsigned char)'\r'] = LineEnd;
    }
};
constexpr ByteClasses kClasses;

inline unsigned char classOf(char c) {
    return kClasses.of[(unsigned char)c];
}

const char *findLineEnd(const char *p, const char *end) {
    while (p < end && classOf(*p) != LineEnd)
        ++p;
    return p;
}

} // namespace

bool parsePlotNumber(std::string_view text, double &value) {
    const char *p = text.data();
    const char *end = p + text.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end)
        return false;
    // from_chars takes a sign of its own: one only.
    if (*p == '+' || *p == '-')
        return false;
    // A bare "0x" is too short for this branch and is refused below, where from_chars stops at the
    // x. "0x1F" gives 1, then 1 * 16 + 15 = 31.
    if (end - p > 2 && p[0] == '0' && (p[1] | 0x20) == 'x') {
        double hex = 0;
        for (const char *q = p + 2; q < end; ++q) {
            const int digit = hexDigitValue(*q);
            if (digit < 0)
                return false;
            hex = hex * 16 + digit;
        }
        value = negative ? -hex : hex;
        return true;
    }
    double parsed = 0;
    const auto [ptr, ec] = std::from_chars(p, end, parsed, std::chars_format::general);
    // The whole token must be used up, so "12abc" is refused. Text that is no number fails here
    // too, as from_chars then returns its start.
    if (ptr != end)
        return false;
    if (ec == std::errc::result_out_of_range) {
        // As strtod: too large is infinite, too small is zero.
        const char *e = static_cast<const char *>(std::memchr(p, 'e', std::size_t(end - p)));
        if (!e)
            e = static_cast<const char *>(std::memchr(p, 'E', std::size_t(end - p)));
        // from_chars leaves parsed untouched on this error, so the text decides: 1e999 becomes
        // infinity, 1e-999 zero.
        parsed = e && e + 1 < end && e[1] == '-' ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return false;
    }
    if (std::isnan(parsed))
        parsed = std::numeric_limits<double>::quiet_NaN();
    value = negative ? -parsed : parsed;
    // Negating may set a NaN's sign bit, so it is made plain again.
    if (std::isnan(value))
        value = std::numeric_limits<double>::quiet_NaN();
    return true;
}

void TextLineParser::feed(std::string_view bytes, PlotBatch &out) {
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    if (m_skipLf && p < end) {
        if (*p == '\n')
            ++p;
        m_skipLf = false;
    }
    while (p < end) {
        const char *lineEnd = findLineEnd(p, end);
        const std::size_t length = std::size_t(lineEnd - p);
        if (lineEnd == end) {
            // Checked before appending, so m_carry never grows past kMaxLine. Once the flag is
            // set, the line's further bytes are dropped until its end comes.
            if (!m_overlong && m_carry.size() + length > kMaxLine) {
                m_overlong = true;
                m_carry.clear();
                m_carry.shrink_to_fit();
            }
            if (!m_overlong)
                m_carry.append(p, length);
            return;
        }
        // The same bound holds for a line that came in one piece, so the result does not depend on
        // how the input was split.
        if (m_overlong || m_carry.size() + length > kMaxLine) {
            ++m_losses.overlongLines;
            m_overlong = false;
            m_carry.clear();
        } else if (!m_carry.empty()) {
            m_carry.append(p, length);
            parseLine(m_carry.data(), m_carry.data() + m_carry.size(), out);
            m_carry.clear();
        } else {
            parseLine(p, lineEnd, out);
        }
        p = lineEnd + 1;
        // Without this the LF of a CR LF pair would end an empty line of its own, counted as
        // skipped.
        if (*lineEnd == '\r') {
            if (p == end)
                m_skipLf = true;
            else if (*p == '\n')
                ++p;
        }
    }
}

// The caches hold ids given out by m_channels, so they must be emptied together with it.
void TextLineParser::clear() {
    m_channels.clear();
    m_losses = {};
    m_carry.clear();
    m_overlong = false;
    m_skipLf = false;
    m_unnamed.clear();
    m_namedCache.clear();
}

void TextLineParser::emit(int id, double value, PlotBatch &out) {
    if (id < 0)
        ++m_losses.hiddenValues;
    else
        out.values.push_back(PlotValue{std::uint16_t(id), value});
}

// A hit needs the same name at the same place; otherwise the entry is replaced. Negative ids are
// cached as well. The filler entries' empty name never matches, since parseLine() passes no empty
// names.
int TextLineParser::namedId(std::size_t position, std::string_view name) {
    if (position < m_namedCache.size() && m_namedCache[position].first == name)
        return m_namedCache[position].second;
    const int id = m_channels.idOf(name);
    if (position < 64) {
        if (position >= m_namedCache.size())
            m_namedCache.resize(position + 1, {std::string(), -2});
        m_namedCache[position] = {std::string(name), id};
    }
    return id;
}

int TextLineParser::unnamedId(std::size_t index) {
    if (index < m_unnamed.size() && m_unnamed[index] >= 0)
        return m_unnamed[index];
    const int id = m_channels.idOf(std::to_string(index + 1));
    // Hidden ones are looked up again, so that each counts once by name.
    if (id >= 0) {
        if (index >= m_unnamed.size())
            m_unnamed.resize(index + 1, -1);
        m_unnamed[index] = id;
    }
    return id;
}

// The line must hold no CR or LF: p would not advance at one. In "t:5 7 x= 3", t and x take named
// places 0 and 1, and 7 is unnamed value 0.
void TextLineParser::parseLine(const char *p, const char *end, PlotBatch &out) {
    std::size_t unnamedCount = 0;
    std::size_t namedCount = 0;
    bool any = false;
    std::string_view pendingName;
    bool hasPendingName = false;
    while (p < end) {
        while (p < end && classOf(*p) == Separator)
            ++p;
        if (p == end)
            break;
        const char *start = p;
        const char *mark = nullptr;
        while (p < end && classOf(*p) == Plain) {
            if (!mark && (*p == ':' || *p == '='))
                mark = p;
            ++p;
        }
        double value = 0;
        if (mark && mark > start) {
            const std::string_view name(start, std::size_t(mark - start));
            if (mark + 1 == p) {
                // The continue keeps the name for the next token only: in "t: foo 5", foo uses it
                // up and 5 is unnamed.
                pendingName = name;
                hasPendingName = true;
                continue;
            }
            if (parsePlotNumber(std::string_view(mark + 1, std::size_t(p - mark - 1)), value)) {
                any = true;
                emit(namedId(namedCount++, name), value, out);
            }
        } else {
            const char *number = mark ? mark + 1 : start;
            if (parsePlotNumber(std::string_view(number, std::size_t(p - number)), value)) {
                any = true;
                if (hasPendingName)
                    emit(namedId(namedCount++, pendingName), value, out);
                else
                    emit(unnamedId(unnamedCount++), value, out);
            }
        }
        hasPendingName = false;
    }
    if (!any) {
        ++m_losses.skippedLines;
        return;
    }
    // Each entry is the end index of its sample in out.values: lines "1,2" and "3" give 2 and 3 in
    // an empty batch.
    out.sampleEnds.push_back(std::uint32_t(out.values.size()));
}
