#include "ReceiveLayout.h"

#include "ReceiveText.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {
// Both ends belong to the range. The table must stay ascending and without overlaps, since
// cellWidth searches it by halves.
struct Range {
    char32_t first;
    char32_t last;
};

// East Asian Wide and Fullwidth characters, and the emoji shown wide.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t';
}
} // namespace

int ReceiveLayout::cellWidth(char32_t ch) {
    if (ch < 0x1100)
        return 1;
    const auto it = std::upper_bound(std::begin(kWide), std::end(kWide), ch,
                                     [](char32_t c, const Range &r) { return c < r.first; });
    if (it == std::begin(kWide))
        return 1;
    return ch <= (it - 1)->last ? 2 : 1;
}

// chars must hold at least one unit. A tab takes 1 to 8 cells, never 0: at column 10 it takes 8 -
// 2 = 6, at column 16 a full 8. A lone surrogate is in no wide range and counts as one cell and
// one unit.
ReceiveLayout::Step ReceiveLayout::step(QStringView chars, int column) {
    const char16_t c = chars.front().unicode();
    if (c == u'\t')
        return {kTabStop - column % kTabStop, 1};
    if (QChar::isHighSurrogate(c) && chars.size() > 1 && chars[1].isLowSurrogate())
        return {cellWidth(QChar::surrogateToUcs4(c, chars[1].unicode())), 2};
    return {cellWidth(c), 1};
}

void ReceiveLayout::setColumns(int columns) {
    columns = std::max(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    m_checkpoints.clear();
    m_indexedTo = 0;
}

ReceiveLayout::Line ReceiveLayout::lineAt(qsizetype start) const {
    if (const Run *run = runAt(start); run && start < run->end) {
        const qsizetype row = 3 * qsizetype(m_dumpWidth);
        if (start == run->paragraph || (start >= run->digits && (start - run->digits) % row == 0))
            return dumpRow(*run, start);
    }
    const qsizetype size = m_text.size();
    Line line;
    if (start >= size) {
        line.start = line.end = line.next = size;
        line.last = true;
        return line;
    }
    line.start = start;
    const qsizetype batch = qsizetype(m_columns) + 3;
    qsizetype have = 0;
    auto fetch = [&](qsizetype need) {
        // Enough for the line in nearly every case; more only for narrow
        // characters outside the BMP.
        if (need <= have || start + have >= size)
            return;
        const qsizetype more = std::min(std::max(batch, need - have), size - start - have);
        m_buffer.resize(size_t(have + more));
        m_text.copy(start + have, more, m_buffer.data() + have);
        have += more;
    };
    fetch(batch);

    int col = 0;
    qsizetype lastSpace = -1;
    qsizetype i = 0;
    auto softBreak = [&](qsizetype at) {
        line.end = line.next = start + at;
        line.last = line.next >= size;
        return line;
    };
    while (true) {
        fetch(i + 2);
        if (i >= have)
            break;
        const char16_t c = m_buffer[size_t(i)];
        if (c == u'\r' || c == u'\n') {
            line.end = start + i;
            line.hardBreak = true;
            qsizetype length = 1;
            if (c == u'\r' && i + 1 < have && m_buffer[size_t(i + 1)] == u'\n')
                length = 2;
            line.next = start + i + length;
            return line;
        }
        const auto [width, units] = step(QStringView(m_buffer.data() + i, have - i), col);
        if (col + width > m_columns) {
            if (i == 0) // nothing fits: the character takes the line alone
                return softBreak(units);
            if (isSpace(c)) // a blank at the edge hangs past it
                return softBreak(i + 1);
            if (lastSpace >= 0)
                return softBreak(lastSpace + 1);
            return softBreak(i);
        }
        col += width;
        if (isSpace(c))
            lastSpace = i;
        i += units;
    }
    line.end = line.next = size;
    line.last = true;
    return line;
}

qsizetype ReceiveLayout::walkBase(qsizetype pos) const {
    return m_checkpoints.startAtOrBefore(pos, m_text.paragraphStart(pos));
}

// Inside a run of hex pairs every line from a pair's start holds the same
// number of pairs, so the walk may leap over whole lines: to the furthest line
// start at or before limit whose line still lies inside the run.
qsizetype ReceiveLayout::skipHexLines(qsizetype s, qsizetype limit) const {
    if (m_dumpWidth != 0)
        return s;
    const qsizetype period = 3 * ((qsizetype(m_columns) + 1) / 3);
    if (period < 3 || limit - s < 2 * period)
        return s;
    const qsizetype margin = qsizetype(m_columns) + 3;
    const qsizetype runEnd = m_text.hexRunEnd(s, limit - s + margin + period);
    if (runEnd < 0)
        return s;
    const qsizetype lines = std::min((limit - s) / period, (runEnd - margin - s) / period);
    return lines > 0 ? s + lines * period : s;
}

qsizetype ReceiveLayout::lineStartOf(qsizetype pos) {
    pos = std::clamp<qsizetype>(pos, 0, m_text.size());
    qsizetype s = walkBase(pos);
    if (const Run *run = runAt(pos)) {
        const qsizetype row = 3 * qsizetype(m_dumpWidth);
        if (pos < run->digits + row)
            return run->paragraph;
        const qsizetype k = std::min((pos - run->digits) / row, (run->end - 1 - run->digits) / row);
        return run->digits + k * row;
    }
    if (m_dumpWidth != 0 && m_run.digits >= 0 && m_run.paragraph >= 0 && pos > m_run.end &&
        m_run.whole && s < m_run.end)
        s = m_run.end; // text behind a run of pairs in its paragraph
    int sinceMark = 0;
    while (true) {
        if (const qsizetype skipped = skipHexLines(s, pos); skipped != s) {
            s = skipped;
            remember(s);
            sinceMark = 0;
        }
        const Line line = lineAt(s);
        if (line.last || line.hardBreak || pos < line.next)
            return s;
        s = line.next;
        if (++sinceMark >= kCheckpointLines) {
            remember(s);
            sinceMark = 0;
        }
    }
}

std::vector<qsizetype> ReceiveLayout::linesBefore(qsizetype lineStart, int count) {
    std::vector<qsizetype> out;
    if (m_dumpWidth != 0) {
        for (qsizetype s = std::min(lineStart, m_text.size());
             s > 0 && qsizetype(out.size()) < count;) {
            s = lineStartOf(s - 1);
            out.insert(out.begin(), s);
        }
        return out;
    }
    qsizetype end = std::min(lineStart, m_text.size());
    while (qsizetype(out.size()) < count && end > 0) {
        const qsizetype base = walkBase(end - 1);
        std::vector<qsizetype> part;
        qsizetype s = base;
        int sinceMark = 0;
        const qsizetype period = 3 * ((qsizetype(m_columns) + 1) / 3);
        while (s < end) {
            // Lines further back than the count wanted are never shown.
            if (const qsizetype skipped = skipHexLines(s, end - period * (count + 1));
                skipped != s) {
                s = skipped;
                remember(s);
                sinceMark = 0;
            }
            part.push_back(s);
            const Line line = lineAt(s);
            if (line.last || line.hardBreak)
                break;
            s = line.next;
            if (++sinceMark >= kCheckpointLines) {
                remember(s);
                sinceMark = 0;
            }
        }
        out.insert(out.begin(), part.begin(), part.end());
        end = base;
    }
    if (qsizetype(out.size()) > count)
        out.erase(out.begin(), out.end() - count);
    return out;
}

// A line start stays one while the lines before it read nothing that changed;
// a line reads at most its own characters and a few beyond, so everything
// closer than a margin before the change, and the rest of the paragraph after
// it, is forgotten. Paragraphs after it keep theirs, shifted.
void ReceiveLayout::textInserted(qsizetype pos, qsizetype count) {
    // Arriving data may carry a run on; a paragraph without one may gain its
    // first pairs.
    if (pos + count == m_text.size() && m_run.digits >= 0 && pos >= m_run.end)
        m_run.whole = false;
    else
        m_run = {};
    if (!m_checkpoints.isEmpty()) {
        m_checkpoints.forget(pos - reach(), pos);
        m_checkpoints.shiftAfter(pos, count);
        m_checkpoints.forget(pos, m_text.nextTerminator(pos + count));
    }
    // Arriving data: a paragraph grown long since its last checkpoint is
    // walked towards where later data can no longer move a line start.
    const qsizetype size = m_text.size();
    if (pos < m_indexedTo)
        m_indexedTo = pos;
    if (pos + count != size || size - m_indexedTo <= kIndexedAhead)
        return;
    // A few milliseconds at a time: after a change of width the whole
    // paragraph is walked again, over the next arrivals.
    const qsizetype base = walkBase(size);
    const qsizetype target = std::min(size - reach(), base + 4 * kIndexedAhead);
    if (size - base > kIndexedAhead)
        lineStartOf(target);
    if (target >= size - reach())
        m_indexedTo = size;
}

void ReceiveLayout::textRemoved(qsizetype pos, qsizetype count) {
    m_run = {};
    m_indexedTo = std::min(m_indexedTo, pos);
    if (m_checkpoints.isEmpty())
        return;
    m_checkpoints.forget(pos - reach(), pos + count);
    m_checkpoints.shiftAfter(pos, -count);
    m_checkpoints.forget(pos, m_text.nextTerminator(pos));
}

// The view points into m_buffer and holds until the next shown or lineAt. The spare unit keeps the
// buffer from being empty when count is 0.
QStringView ReceiveLayout::shown(const Line &line, qsizetype count) const {
    m_buffer.resize(size_t(count + 1));
    m_text.copy(line.start, count, m_buffer.data());
    return QStringView(m_buffer.data(), count);
}

int ReceiveLayout::columnOf(const Line &line, qsizetype pos) const {
    if (line.isDumpRow()) {
        const DumpColumns c = dumpColumns(line);
        if (pos < line.pairs)
            return std::min<int>(int(pos - line.start), c.prefix);
        const qsizetype k = (std::min(pos, line.end) - line.pairs) / 3;
        if (k >= c.count)
            return c.count == 0 ? c.pairs : c.pairColumn(c.count - 1) + 2;
        return c.pairColumn(int(k)) + int(std::min<qsizetype>(2, (pos - line.pairs) % 3));
    }
    const QStringView chars = shown(line, std::clamp(pos, line.start, line.end) - line.start);
    int col = 0;
    for (qsizetype i = 0; i < chars.size();) {
        const Step s = step(chars.sliced(i), col);
        col += s.cells;
        i += s.units;
    }
    return col;
}

qsizetype ReceiveLayout::positionAtColumn(const Line &line, double column) const {
    if (line.isDumpRow()) {
        const DumpColumns c = dumpColumns(line);
        if (column < c.pairs - 1)
            return line.start;
        if (column >= c.chars - 1) { // a character stands for its pair
            const qsizetype k =
                std::clamp<qsizetype>(qsizetype(std::lround(column - c.chars)), 0, c.count);
            return std::min(line.end, line.pairs + 3 * k);
        }
        // Between pairs: behind every pair whose middle lies left of column.
        int k = 0;
        while (k < c.count && c.pairColumn(k) + 1 < column)
            ++k;
        return k >= c.count ? line.end : line.pairs + 3 * qsizetype(k);
    }
    const QStringView chars = shown(line, line.end - line.start);
    int col = 0;
    for (qsizetype i = 0; i < chars.size();) {
        const Step s = step(chars.sliced(i), col);
        if (column < col + s.cells / 2.0)
            return line.start + i;
        col += s.cells;
        i += s.units;
    }
    return line.end;
}
