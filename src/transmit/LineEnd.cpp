#include "transmit/LineEnd.h"

#include "comm/ConfigKeys.h"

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
    return lineEndFromName(configValue(ConfigKeys::sendLineEnd)).value_or(LineEnd::None);
}

void saveLineEnd(LineEnd end) {
    setConfigValue(ConfigKeys::sendLineEnd, lineEndName(end));
}
