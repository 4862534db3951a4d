/*
 * Finds where characters, words and paragraphs begin and end around a position in the text. The
 * character functions share one test for a position inside a pair and step over it. The word
 * functions sort UTF-16 units into classes and compare neighbours within a window copied out of
 * the text, so their cost stays bounded. Paragraphs are left to the text's own search for
 * terminators.
 */
#include "TextBoundaries.h"

#include "ReceiveText.h"

#include <QChar>
#include <QString>

#include <algorithm>

namespace {

enum CharClass { Blank, Word, Other, Break };

CharClass classOf(QChar c) {
    const char16_t u = c.unicode();
    if (u == u' ' || u == u'\t')
        return Blank;
    if (u == u'\r' || u == u'\n')
        return Break;
    // Half a surrogate pair does not tell what its character is; putting both halves in one class
    // keeps a change of class from falling between them.
    if (c.isLetterOrNumber() || u == u'_' || c.isSurrogate())
        return Word;
    return Other;
}

// pos lies between the halves of one character.
bool splits(const ReceiveText &text, qsizetype pos) {
    if (pos <= 0 || pos >= text.size())
        return false;
    const char16_t before = text.at(pos - 1);
    const char16_t after = text.at(pos);
    return (before == u'\r' && after == u'\n') ||
           (QChar::isHighSurrogate(before) && QChar::isLowSurrogate(after));
}

} // namespace

namespace TextBoundaries {

qsizetype characterStart(const ReceiveText &text, qsizetype pos) {
    pos = std::clamp<qsizetype>(pos, 0, text.size());
    return splits(text, pos) ? pos - 1 : pos;
}

qsizetype nextCharacter(const ReceiveText &text, qsizetype pos) {
    if (pos >= text.size())
        return text.size();
    pos = std::max<qsizetype>(0, pos);
    // In "a\r\nb", position 1 gives 3, since 2 lies inside the pair; position 0 gives 1.
    return splits(text, pos + 1) ? pos + 2 : pos + 1;
}

qsizetype previousCharacter(const ReceiveText &text, qsizetype pos) {
    if (pos <= 0)
        return 0;
    pos = std::min(pos, text.size());
    return splits(text, pos - 1) ? pos - 2 : pos - 1;
}

std::pair<qsizetype, qsizetype> characterBounds(const ReceiveText &text, qsizetype pos) {
    pos = std::clamp<qsizetype>(pos, 0, text.size());
    return {pos, nextCharacter(text, pos)};
}

qsizetype nextWord(const ReceiveText &text, qsizetype pos) {
    pos = std::max<qsizetype>(0, pos);
    if (pos >= text.size())
        return text.size();
    if (classOf(text.at(pos)) == Break)
        return nextCharacter(text, pos);
    const QString window = text.mid(pos, std::min(kWordScan, text.size() - pos));
    qsizetype i = 0;
    // The window holds at least one unit, as pos is before the end, and first is not Break, which
    // was dealt with above.
    const CharClass first = classOf(window.at(0));
    if (first != Blank) {
        while (i < window.size() && classOf(window.at(i)) == first)
            ++i;
    }
    while (i < window.size() && classOf(window.at(i)) == Blank)
        ++i;
    return pos + i;
}

qsizetype previousWord(const ReceiveText &text, qsizetype pos) {
    pos = std::min(pos, text.size());
    if (pos <= 0)
        return 0;
    if (classOf(text.at(pos - 1)) == Break)
        return previousCharacter(text, pos);
    const qsizetype from = std::max<qsizetype>(0, pos - kWordScan);
    const QString window = text.mid(from, pos - from);
    qsizetype i = window.size();
    while (i > 0 && classOf(window.at(i - 1)) == Blank)
        --i;
    if (i > 0) {
        const CharClass k = classOf(window.at(i - 1));
        // A line break behind the blanks stops the move: in "ab\n  ", position 5 goes back to 3,
        // the start of the line, and not into "ab".
        if (k != Break) {
            while (i > 0 && classOf(window.at(i - 1)) == k)
                --i;
        }
    }
    return from + i;
}

std::pair<qsizetype, qsizetype> wordAt(const ReceiveText &text, qsizetype pos) {
    const qsizetype size = text.size();
    pos = std::clamp<qsizetype>(pos, 0, size);
    if (size == 0)
        return {pos, pos};
    // In "ab\n", position 2 is on the break, so the run is looked up from 1 and gives [0, 2). On
    // an empty line the unit before is a break too, and the range is empty.
    if (pos >= size || classOf(text.at(pos)) == Break) {
        // Behind the end of a line: the word before it.
        if (pos == 0)
            return {pos, pos};
        const qsizetype before = previousCharacter(text, pos);
        if (classOf(text.at(before)) == Break)
            return {pos, pos};
        pos = before;
    }
    const CharClass k = classOf(text.at(pos));
    const qsizetype from = std::max<qsizetype>(0, pos - kWordScan);
    const qsizetype to = std::min(size, pos + kWordScan);
    const QString window = text.mid(from, to - from);
    qsizetype a = pos - from;
    qsizetype b = a;
    while (a > 0 && classOf(window.at(a - 1)) == k)
        --a;
    while (b < window.size() && classOf(window.at(b)) == k)
        ++b;
    return {from + a, from + b};
}

std::pair<qsizetype, qsizetype> paragraphBounds(const ReceiveText &text, qsizetype pos) {
    pos = std::clamp<qsizetype>(pos, 0, text.size());
    const qsizetype start = text.paragraphStart(pos);
    const qsizetype t = text.nextTerminator(start);
    // t equals the size when the last paragraph has no terminator; there is then no length to add.
    return {start, t < text.size() ? t + text.terminatorLength(t) : t};
}

} // namespace TextBoundaries
