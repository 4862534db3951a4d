#pragma once

// The line end added after every text-mode send ("追加行尾"): its names in
// Kelvora.conf ([send] lineEnd) and on the command line (--line-end), and its
// bytes, which are ASCII whatever the text's encoding.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

enum class LineEnd { None, Cr, Lf, CrLf };

// "none", "cr", "lf", "crlf".
QString lineEndName(LineEnd end);
// The name read case-blind, blanks around it ignored; nullopt for anything else.
std::optional<LineEnd> lineEndFromName(const QString &name);
// The names, in menu order, for messages that list them.
QStringList lineEndNames();

QByteArray lineEndBytes(LineEnd end);

// The remembered choice; none when the key is missing or unreadable.
LineEnd savedLineEnd();
void saveLineEnd(LineEnd end);
