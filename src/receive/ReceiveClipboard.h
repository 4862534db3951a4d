#pragma once

// Where a copy of the receive area goes, and what a paste into this program
// learns of it without producing its characters. A large copy on an X server
// is served by ClipboardServer; a small one, and any copy elsewhere, goes to
// Qt's clipboard as ReceiveSelectionMimeData.

#include "ReceiveText.h"

#include <QClipboard>
#include <QString>

#include <optional>

namespace ReceiveClipboard {

// Copies above this many characters are served by ClipboardServer where there
// is one; below it Qt's clipboard builds them in a few milliseconds.
constexpr qsizetype kServedAbove = 256 * 1024;

void put(QClipboard::Mode mode, const ReceiveText &text, qsizetype start, qsizetype end);

// The length in characters of what mode holds, when that is known without
// producing the text: a copy of this program's own. nullopt for another
// program's copy (or nothing).
std::optional<qsizetype> heldLength(QClipboard::Mode mode);

// What mode holds, as text.
QString text(QClipboard::Mode mode);

} // namespace ReceiveClipboard
