/*
 * Turns highlight rules into JSON text and back. Reading is all or nothing: the first entry that
 * fails its check drops the rules already gathered, and the error names that entry, counted from
 * 1. The reader tests hex patterns with hexBytes, so an accepted hex rule stands for at least one
 * byte.
 */
#include "HighlightRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

// Spaces go before the digits are paired, so "0D 0A" and "0 D0A" both give the bytes 0D 0A. An odd
// count such as "0D 0", or another separator such as a tab, gives an empty array.
QByteArray HighlightRules::hexBytes(const QString &pattern) {
    QString digits = pattern;
    digits.remove(u' ');
    static const QRegularExpression pairs(u"^([0-9A-Fa-f]{2})+$"_s);
    if (!pairs.match(digits).hasMatch())
        return {};
    return QByteArray::fromHex(digits.toLatin1());
}

QList<HighlightRule> HighlightRules::fromJson(const QString &json, QString *error) {
    error->clear();
    // A blank setting means no rules and is not an error; the JSON parser would refuse it.
    if (json.trimmed().isEmpty())
        return {};
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isArray()) {
        *error = u"not a JSON array"_s;
        return {};
    }
    const QJsonArray array = doc.array();
    if (array.size() > kMaxRules) {
        *error = u"more than %1 rules"_s.arg(kMaxRules);
        return {};
    }
    static const QRegularExpression colorForm(u"^#[0-9A-Fa-f]{6}$"_s);
    QList<HighlightRule> rules;
    for (qsizetype i = 0; i < array.size(); ++i) {
        // An entry that is not an object becomes an empty one here, so the reads below get
        // defaults; the isObject test then refuses it.
        const QJsonObject o = array.at(i).toObject();
        HighlightRule rule;
        rule.pattern = o.value("pattern"_L1).toString();
        const QString mode = o.value("mode"_L1).toString();
        const QString color = o.value("color"_L1).toString();
        rule.hex = mode == "hex"_L1;
        rule.color = QColor(color);
        rule.enabled = o.value("enabled"_L1).toBool(true);
        const bool ok = array.at(i).isObject() && !rule.pattern.isEmpty() &&
                        (mode == "text"_L1 || mode == "hex"_L1) &&
                        colorForm.match(color).hasMatch() &&
                        (!o.contains("enabled"_L1) || o.value("enabled"_L1).isBool()) &&
                        (!rule.hex || !hexBytes(rule.pattern).isEmpty());
        if (!ok) {
            *error = u"rule %1 is not {\"pattern\", \"mode\": \"text\"|\"hex\", \"color\": "
                     u"\"#rrggbb\", \"enabled\"}"_s.arg(i + 1);
            return {};
        }
        rules.append(rule);
    }
    return rules;
}

QString HighlightRules::toJson(const QList<HighlightRule> &rules) {
    QJsonArray array;
    for (const HighlightRule &r : rules) {
        array.append(QJsonObject{{"pattern"_L1, r.pattern},
                                 {"mode"_L1, r.hex ? u"hex"_s : u"text"_s},
                                 {"color"_L1, r.color.name(QColor::HexRgb)},
                                 {"enabled"_L1, r.enabled}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
