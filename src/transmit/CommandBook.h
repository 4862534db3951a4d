#pragma once

// The quick-send list and the automatic replies as data: their entries, the
// bytes an entry puts on the line, and the JSON form they are kept in
// (Kelvora-commands.json, and the files of import and export). GUI-free.

#include "comm/TextEncoding.h"
#include "transmit/Checksum.h"
#include "transmit/LineEnd.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

enum class ContentMode { Hex, Text };

// An entry's content as bytes: hex parsed whole and followed by its checksum,
// or text in the encoding followed by its line end. Nothing when the hex
// does not parse whole (a pair with a non-digit, a lone last digit), so an
// entry is never sent cut short.
std::optional<QByteArray> contentBytes(ContentMode mode, const QString &content, LineEnd lineEnd,
                                       ChecksumKind checksum, TextEncoding encoding);

struct CommandEntry {
    QString name;
    QString content;
    ContentMode mode = ContentMode::Hex;
    LineEnd lineEnd = LineEnd::None;            // text only
    ChecksumKind checksum = ChecksumKind::None; // hex only
    int delayMs = 0;                            // the pause after it in a sequence
    bool checked = false;                       // part of the sequence
    bool operator==(const CommandEntry &) const = default;
};

struct ReplyRule {
    QString match;
    ContentMode matchMode = ContentMode::Hex;
    QString reply;
    ContentMode replyMode = ContentMode::Hex;
    LineEnd lineEnd = LineEnd::None;
    ChecksumKind checksum = ChecksumKind::None;
    int delayMs = 0;
    bool enabled = true;
    bool operator==(const ReplyRule &) const = default;
};

// What a received match is looked for as: hex parsed whole, or the text's
// bytes in the encoding (no line end, no checksum).
std::optional<QByteArray> matchBytes(const ReplyRule &rule, TextEncoding encoding);

inline constexpr int kMaxDelayMs = 3'600'000;

struct CommandBook {
    QList<CommandEntry> commands;
    QList<ReplyRule> replies;
    bool operator==(const CommandBook &) const = default;
};

// Why a file is not a command book: where (the list and the entry's index,
// -1 for the file as a whole) and which field; the window words it.
struct CommandBookError {
    enum class Kind { NotJson, NotAnObject, WrongVersion, NotAList, NotAnEntry, BadField };
    Kind kind = Kind::NotJson;
    QString list; // "commands" or "replies"
    int index = -1;
    QString field; // the key whose value is wrong or missing
    QString jsonError;
};

// Reads the JSON form. A field that is missing takes its default, except the
// content fields; a field of the wrong type or value refuses the whole file.
std::optional<CommandBook> parseCommandBook(const QByteArray &json, CommandBookError *error);
QByteArray commandBookJson(const CommandBook &book);
