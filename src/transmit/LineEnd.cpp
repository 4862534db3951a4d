/*
 * Ties each line-end choice to its configuration name and to the bytes it stands for. One table
 * serves the name lookup in both directions and the list of names, so saving writes the same
 * spellings that loading accepts. Loading falls back to no line end when the saved text is empty
 * or matches no name.
 */
#include "transmit/LineEnd.h"

#include "comm/CommMessages.h"
#include "comm/ConfigFile.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
// Names here must be lower case: lineEndFromName() lowers its input before comparing, so " CrLf "
// is trimmed and lowered to "crlf" and matches. The row order is the order lineEndNames() returns.
const std::array<std::pair<LineEnd, QStringView>, 4> kNames{{
    {LineEnd::None, u"none"},
    {LineEnd::Cr, u"cr"},
    {LineEnd::Lf, u"lf"},
    {LineEnd::CrLf, u"crlf"},
}};
} // namespace

QString lineEndName(LineEnd end) {
    for (const auto &[value, name] : kNames)
        if (value == end)
            return name.toString();
    return {};
}

std::optional<LineEnd> lineEndFromName(const QString &name) {
    const QString wanted = name.trimmed().toLower();
    for (const auto &[value, known] : kNames)
        if (wanted == known)
            return value;
    return std::nullopt;
}

QStringList lineEndNames() {
    QStringList names;
    for (const auto &entry : kNames)
        names.append(entry.second.toString());
    return names;
}

QByteArray lineEndBytes(LineEnd end) {
    switch (end) {
    case LineEnd::None:
        return {};
    case LineEnd::Cr:
        return "\r"_ba;
    case LineEnd::Lf:
        return "\n"_ba;
    case LineEnd::CrLf:
        return "\r\n"_ba;
    }
    return {};
}

LineEnd savedLineEnd() {
    const QString key = QString::fromLatin1(kLineEndKey);
    const QString text = configString(key);
    // An empty value gives None without the message below.
    if (text.isEmpty())
        return LineEnd::None;
    if (const std::optional<LineEnd> end = lineEndFromName(text))
        return *end;
    // Said, so that a mistyped value is not silently taken for "none".
    writeStderrLine(u"Kelvora.conf: %1=%2 is not one of %3; none is used"_s.arg(
        key, text, lineEndNames().join(u'|')));
    return LineEnd::None;
}

void saveLineEnd(LineEnd end) {
    setConfigValue(QString::fromLatin1(kLineEndKey), lineEndName(end));
}
