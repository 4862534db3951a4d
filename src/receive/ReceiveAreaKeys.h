#pragma once

// What the receive area's keys do: one table from Qt's standard keys (so
// that each platform's own bindings apply) to the area's actions, read both
// when a key is pressed and when a shortcut asks whether the area takes it.

#include <QKeySequence>

#include <span>

class QKeyEvent;

enum class KeyAction {
    SelectAll,
    Copy,
    Cut,
    Paste,
    NextChar,
    PreviousChar,
    NextWord,
    PreviousWord,
    NextLine,
    PreviousLine,
    NextPage,
    PreviousPage,
    LineStart,
    LineEnd,
    DocumentStart,
    DocumentEnd,
    DeleteNextChar,
    DeletePreviousChar,
    DeletePreviousWord,
    DeleteNextWord,
    InsertLineBreak,
};

struct KeyBinding {
    QKeySequence::StandardKey key;
    KeyAction action;
    bool select = false; // a caret move that extends the selection
};

// In the order they are tried.
std::span<const KeyBinding> receiveAreaKeys();
// The first binding e matches; nullptr when none does.
const KeyBinding *receiveAreaKeyFor(const QKeyEvent *e);
