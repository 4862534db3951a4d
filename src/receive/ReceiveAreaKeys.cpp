/*
 * Maps key events to the receive area's actions through one constant table. A lookup walks the
 * table from the top and lets Qt compare the event with each standard key, so the platform decides
 * which keys those are. The caller gets the matching entry, with its action and whether the move
 * extends the selection.
 */
#include "ReceiveAreaKeys.h"

#include <QKeyEvent>

namespace {
using K = QKeySequence;
using A = KeyAction;

// The first match wins, so order matters if a platform gives two standard keys the same
// combination. Entries without a third value keep select at false.
constexpr KeyBinding kKeys[] = {
    {K::SelectAll, A::SelectAll},
    {K::Copy, A::Copy},
    {K::Cut, A::Cut},
    {K::Paste, A::Paste},
    {K::MoveToNextChar, A::NextChar},
    {K::MoveToPreviousChar, A::PreviousChar},
    {K::SelectNextChar, A::NextChar, true},
    {K::SelectPreviousChar, A::PreviousChar, true},
    {K::MoveToNextWord, A::NextWord},
    {K::MoveToPreviousWord, A::PreviousWord},
    {K::SelectNextWord, A::NextWord, true},
    {K::SelectPreviousWord, A::PreviousWord, true},
    {K::MoveToNextLine, A::NextLine},
    {K::SelectNextLine, A::NextLine, true},
    {K::MoveToPreviousLine, A::PreviousLine},
    {K::SelectPreviousLine, A::PreviousLine, true},
    {K::MoveToNextPage, A::NextPage},
    {K::SelectNextPage, A::NextPage, true},
    {K::MoveToPreviousPage, A::PreviousPage},
    {K::SelectPreviousPage, A::PreviousPage, true},
    {K::MoveToStartOfLine, A::LineStart},
    {K::SelectStartOfLine, A::LineStart, true},
    {K::MoveToEndOfLine, A::LineEnd},
    {K::SelectEndOfLine, A::LineEnd, true},
    {K::MoveToStartOfDocument, A::DocumentStart},
    {K::SelectStartOfDocument, A::DocumentStart, true},
    {K::MoveToEndOfDocument, A::DocumentEnd},
    {K::SelectEndOfDocument, A::DocumentEnd, true},
    {K::Delete, A::DeleteNextChar},
    {K::Backspace, A::DeletePreviousChar},
    {K::DeleteStartOfWord, A::DeletePreviousWord},
    {K::DeleteEndOfWord, A::DeleteNextWord},
    {K::InsertParagraphSeparator, A::InsertLineBreak},
    {K::InsertLineSeparator, A::InsertLineBreak},
};
} // namespace

std::span<const KeyBinding> receiveAreaKeys() {
    return kKeys;
}

// The pointer refers into the constant table, so it stays valid and must not be deleted.
const KeyBinding *receiveAreaKeyFor(const QKeyEvent *e) {
    for (const KeyBinding &binding : kKeys) {
        if (e->matches(binding.key))
            return &binding;
    }
    return nullptr;
}
