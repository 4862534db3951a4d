#pragma once

// The highlight rules: up to kMaxRules patterns (text, or hex bytes), each
// with a colour and on or off, and their form in Kelvora.conf, a JSON array
// of {"pattern", "mode": "text"|"hex", "color": "#rrggbb", "enabled"}.

#include <QColor>
#include <QList>
#include <QString>

struct HighlightRule {
    QString pattern;
    bool hex = false; // pattern is hex bytes ("0D 0A")
    QColor color;
    bool enabled = true;

    bool operator==(const HighlightRule &) const = default;
};

namespace HighlightRules {
inline constexpr int kMaxRules = 16;

// The rules of the array; what is not a valid array of valid rules is said
// once on stderr through `error` (empty when all is well) and gives no rules.
QList<HighlightRule> fromJson(const QString &json, QString *error);
QString toJson(const QList<HighlightRule> &rules);
// The bytes of a hex pattern: whole pairs, spaced anyhow; empty otherwise.
QByteArray hexBytes(const QString &pattern);
} // namespace HighlightRules
