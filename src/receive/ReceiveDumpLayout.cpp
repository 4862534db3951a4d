// The dump layout's rows: where they begin and end, and what they show.

#include "ReceiveLayout.h"

#include "ReceiveText.h"
#include "core/HexForm.h"

#include <algorithm>

namespace {
// Lower-case letters do not count, so runAt never takes one for the start of a pair.
bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}
// Defined only for what isHexDigit accepts: 'C' gives 67 - 65 + 10 = 12.
int digitValue(char16_t c) {
    return c <= u'9' ? c - u'0' : c - u'A' + 10;
}
// How far into a paragraph its first pair may begin: a stamp and "RX ".
constexpr qsizetype kPrefixReach = 48;
} // namespace

// A width other than 8, 16 or 32 becomes 0, for which runAt gives no run and so no dump rows.
void ReceiveLayout::setDumpWidth(int bytes) {
    bytes = bytes == 8 || bytes == 16 || bytes == 32 ? bytes : 0;
    if (bytes == m_dumpWidth)
        return;
    m_dumpWidth = bytes;
    reset();
}

// Gives the pair run of the paragraph around pos, or null when pos lies behind the run or there is
// none. Positions in the prefix before the first pair count as inside. The pointer is to the one
// cached m_run, so a later call may overwrite what it shows.
const ReceiveLayout::Run *ReceiveLayout::runAt(qsizetype pos) const {
    if (m_dumpWidth == 0 || m_text.isEmpty())
        return nullptr;
    const qsizetype size = m_text.size();
    pos = std::clamp<qsizetype>(pos, 0, size);
    const bool inCached = m_run.paragraph >= 0 && pos >= m_run.paragraph &&
                          (m_run.digits < 0 ? false : pos <= m_run.end);
    if (!inCached) {
        const qsizetype paragraph = m_text.paragraphStart(pos);
        // A paragraph already scanned keeps its entry, even one without pairs, so its prefix is
        // not scanned again.
        if (paragraph != m_run.paragraph) {
            m_run = {};
            m_run.paragraph = paragraph;
            const qsizetype limit = std::min(size, paragraph + kPrefixReach);
            for (qsizetype q = paragraph; q < limit; ++q) {
                const char16_t c = m_text.at(q);
                if (c == u'\r' || c == u'\n')
                    break;
                if (isHexDigit(c) && m_text.hexRunEnd(q, 1) >= 0) {
                    m_run.digits = q;
                    m_run.end = q;
                    break;
                }
            }
        }
    }
    if (m_run.digits < 0 || pos < m_run.paragraph)
        return nullptr;
    const qsizetype row = 3 * qsizetype(m_dumpWidth);
    // The run is followed only a row and one pair beyond pos, not to its end: with 16 bytes a row,
    // pos 100 asks for 100 + 48 + 3 = 151.
    const qsizetype wanted = pos + row + 3;
    if (!m_run.whole && m_run.end < std::min(wanted, size)) {
        // Go on from the last pair known to be in the run.
        const qsizetype from =
            m_run.digits + 3 * std::max<qsizetype>(0, (m_run.end - m_run.digits) / 3 - 1);
        const qsizetype end = m_text.hexRunEnd(from, wanted - from);
        if (end < 0) {
            m_run.end = m_run.digits;
            m_run.whole = true;
        } else {
            m_run.end = std::max(m_run.end, end);
            // Only an end short of both wanted and the text's end is final. A run that touches the
            // text's end stays open and is taken up again when the text has grown.
            m_run.whole = end < wanted && end < size;
        }
    }
    if (pos > m_run.end)
        return nullptr;
    return &m_run;
}

ReceiveLayout::Line ReceiveLayout::dumpRow(const Run &run, qsizetype start) const {
    const qsizetype row = 3 * qsizetype(m_dumpWidth);
    // The prefix and the first row's pairs both give row 0. With 16 bytes a row and digits at 20,
    // start 120 gives 100 / 48 = 2, a row whose pairs begin at 116 and whose first byte is 32.
    const qsizetype k = start < run.digits + row ? 0 : (start - run.digits) / row;
    Line line;
    line.start = k == 0 ? run.paragraph : run.digits + k * row;
    line.pairs = run.digits + k * row;
    line.firstByte = qint64(k) * m_dumpWidth;
    const qsizetype rowEnd = line.pairs + row;
    const qsizetype size = m_text.size();
    // A full row owns the blank behind its last pair, so the next row starts right on a digit.
    if (rowEnd < run.end) {
        line.end = line.next = rowEnd;
        return line;
    }
    line.end = run.end;
    if (run.end >= size) {
        line.next = size;
        line.last = true;
    } else if (const char16_t c = m_text.at(run.end); c == u'\r' || c == u'\n') {
        line.hardBreak = true;
        line.next = run.end + m_text.terminatorLength(run.end);
    } else {
        // Other text follows the pairs in the same paragraph; the next line starts there without a
        // hard break.
        line.next = run.end;
    }
    return line;
}

// Rows after the first start at their pairs and have no prefix. Trailing blanks shrink to one, and
// a prefix of blanks alone vanishes.
QString ReceiveLayout::dumpPrefix(const Line &row) const {
    if (row.start >= row.pairs)
        return {};
    QString prefix = m_text.mid(row.start, row.pairs - row.start);
    while (!prefix.isEmpty() && prefix.back() == u' ')
        prefix.chop(1);
    if (!prefix.isEmpty())
        prefix += u' ';
    return prefix;
}

QByteArray ReceiveLayout::dumpRowBytes(const Line &row) const {
    // The + 1 stands in for the blank a run's last pair lacks: 16 pairs span 47 characters there
    // and 48 in a full row, and both give 16.
    const qsizetype count = std::max<qsizetype>(0, (row.end - row.pairs + 1) / 3);
    const QString digits = m_text.mid(row.pairs, std::max<qsizetype>(0, 3 * count - 1));
    QByteArray bytes(count, Qt::Uninitialized);
    for (qsizetype k = 0; k < count; ++k)
        bytes[k] = char(digitValue(digits.at(3 * k).unicode()) << 4 |
                        digitValue(digits.at(3 * k + 1).unicode()));
    return bytes;
}

// Rounds up to the next byte: the first digit of pair 0 gives 0, its second digit and the blank
// behind it give 1. The end of a row gives its byte count, one past the last index.
qsizetype ReceiveLayout::dumpByteAt(const Line &row, qsizetype pos) const {
    return std::max<qsizetype>(0, (pos - row.pairs + 2) / 3);
}

ReceiveLayout::DumpColumns ReceiveLayout::dumpColumns(const Line &row) const {
    DumpColumns c;
    c.prefix = int(dumpPrefix(row).size());
    int digits = 8;
    // The offset widens beyond 8 digits once the last byte of a full row needs it. Stopping at 16
    // keeps the shift below 64, where it would be undefined.
    while (digits < 16 && (quint64(row.firstByte + m_dumpWidth - 1) >> (4 * digits)) != 0)
        ++digits;
    c.pairs = c.prefix + digits + 2;
    c.chars = c.pairs + 3 * m_dumpWidth + m_dumpWidth / 8 + 1;
    c.count = int(std::max<qsizetype>(0, (row.end - row.pairs + 1) / 3));
    return c;
}

QString ReceiveLayout::dumpRowText(const Line &row) const {
    const DumpColumns c = dumpColumns(row);
    const QByteArray bytes = dumpRowBytes(row);
    QString s = dumpPrefix(row);
    s += QString::number(quint64(row.firstByte), 16)
             .toUpper()
             .rightJustified(c.pairs - c.prefix - 2, u'0');
    // Filling with blanks first keeps the character column in place on a short row; only the
    // closing bar moves up to the last character.
    s.resize(c.chars + c.count + 1, u' ');
    for (int k = 0; k < c.count; ++k) {
        const auto b = uchar(bytes[k]);
        const int col = c.pairColumn(k);
        s[col] = QLatin1Char(hexDigit(b >> 4));
        s[col + 1] = QLatin1Char(hexDigit(b));
        s[c.chars + k] = b >= 0x20 && b < 0x7F ? QLatin1Char(char(b)) : QLatin1Char('.');
    }
    s[c.chars - 1] = u'|';
    s[c.chars + c.count] = u'|';
    return s;
}

// Works in whole lines: one that begins before pos is left out, one that begins before endPos is
// given to its end. Dump rows get a line feed of their own, other lines keep their stored
// terminators.
QString ReceiveLayout::shownText(qsizetype pos, qsizetype count) {
    const qsizetype endPos = std::min(pos + count, m_text.size());
    QString out;
    qsizetype s = lineStartOf(pos);
    if (s < pos)
        s = lineAt(s).next;
    while (s < endPos) {
        const Line line = lineAt(s);
        if (line.isDumpRow()) {
            out += dumpRowText(line);
            if (!line.last)
                out += u'\n';
        } else {
            out += m_text.mid(line.start, line.next - line.start);
        }
        // A line that does not advance would keep the loop going forever.
        if (line.last || line.next <= s)
            break;
        s = line.next;
    }
    return out;
}
