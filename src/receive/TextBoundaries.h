#pragma once

// Character, word and paragraph boundaries in the receive area's text, as
// the keys, a double-click and assistive technology see them. Positions are
// clamped to the text.

#include <QtGlobal>

#include <utility>

class ReceiveText;

namespace TextBoundaries {

// Characters: "\r\n" and a surrogate pair are one character each, so no
// position between their halves is a boundary.
// The boundary at or before pos.
qsizetype characterStart(const ReceiveText &text, qsizetype pos);
qsizetype nextCharacter(const ReceiveText &text, qsizetype pos);
qsizetype previousCharacter(const ReceiveText &text, qsizetype pos);
// [start, end) of the character that begins at pos.
std::pair<qsizetype, qsizetype> characterBounds(const ReceiveText &text, qsizetype pos);

// Words: a run of letters, digits and '_', a run of other marks, or a run of
// blanks; a line break is a word of its own. Each looks at most kWordScan
// characters away, so a megabyte without a blank does not stall a key press.
constexpr qsizetype kWordScan = 4096;
// Behind the word at pos and the blanks after it.
qsizetype nextWord(const ReceiveText &text, qsizetype pos);
// The start of the word before pos, blanks between skipped.
qsizetype previousWord(const ReceiveText &text, qsizetype pos);
// [start, end) of the run holding pos; behind the end of a line, the word
// before it; empty at a line break.
std::pair<qsizetype, qsizetype> wordAt(const ReceiveText &text, qsizetype pos);

// [start, end) of the paragraph that holds pos; its end lies behind its line
// break.
std::pair<qsizetype, qsizetype> paragraphBounds(const ReceiveText &text, qsizetype pos);

} // namespace TextBoundaries
