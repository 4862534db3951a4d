/*
 * Joins the typed keys to the untyped reads and writes of ConfigFile. The plain overloads build
 * the key's path and, for reading, turn the default from text into the value's type and hand over
 * the key's limits; looking up the file, judging the value and complaining on stderr happen there.
 * The key's type picks the overload, and with it the type of the result.
 */
#include "comm/ConfigKeys.h"

#include "comm/ConfigFile.h"

QString ConfigKey::path() const {
    return QLatin1String(section) + u'/' + QLatin1String(name);
}

QStringList ConfigKey::allowedValues() const {
    switch (type) {
    case ConfigType::Bool:
        return {QStringLiteral("true"), QStringLiteral("false")};
    case ConfigType::Int:
        return {QString::number(min), QString::number(max)};
    case ConfigType::Choice:
        return QString::fromLatin1(allowed).split(u'|');
    case ConfigType::Text:
        break;
    }
    // Empty means that no list limits the value, not that nothing is allowed.
    return {};
}

QList<const ConfigKey *> allConfigKeys() {
    using namespace ConfigKeys;
    // The pointers are to constants that live as long as the program. A key left out here can
    // still be read and written, but whatever walks this list misses it.
    QList<const ConfigKey *> keys{
        &portCom1,       &portCom2,         &portCom3,       &portCom4,
        &viewFollow,     &textEncoding,     &viewTimestamps, &viewShowSent,
        &sendLineEnd,    &sendLineDelay,    &linesDtr,       &linesRts,
        &portReconnect,  &sendChecksum,     &replyEnabled,   &quickSendGeometry,
        &plotFormat,     &plotBinaryHeader, &plotBinaryType, &plotBinaryChannels,
        &plotBinaryTail, &plotXAxis,        &plotSpan,       &plotMaxSamples,
        &plotGeometry};
    // The options dialog's, and what restoring the last session keeps.
    keys.append({&windowResizable, &windowGeometry, &viewScrollBar, &portApplyListsOnOpen,
                 &windowRestoreLast, &sendEnterSends, &lastPort, &lastSettings, &lastHexDisplay,
                 &lastHexSend, &lastPeriod, &lastSendText});
    keys.append(&scriptRecent);
    keys.append(&uiLanguage);
    // The hex dump and the highlighted patterns.
    keys.append({&viewHexLayout, &viewDumpWidth, &highlightRules});
    keys.append({&transferZmodemAuto, &transferFolder, &transferAskFolder});
    return keys;
}

const TextKey *comPortKey(int port) {
    using namespace ConfigKeys;
    static const TextKey *const keys[] = {&portCom1, &portCom2, &portCom3, &portCom4};
    return port >= 1 && port <= 4 ? keys[port - 1] : nullptr;
}

bool configValue(const BoolKey &key) {
    return configBool(key.path(), QLatin1String(key.defaultValue) == QLatin1String("true"));
}

int configValue(const IntKey &key) {
    // configInt returns the fallback without testing it, so a key's default must itself lie from
    // min to max.
    return configInt(key.path(), QString::fromLatin1(key.defaultValue).toInt(), key.min, key.max);
}

QString configValue(const ChoiceKey &key) {
    return configChoice(key.path(), key.allowedValues(), QString::fromLatin1(key.defaultValue));
}

QString configValue(const TextKey &key) {
    const QString fallback = QString::fromLatin1(key.defaultValue);
    if (!key.keepBlanks)
        return configString(key.path(), fallback);
    // configString would trim, so this takes the raw value; one that is there but empty stays
    // empty.
    const QVariant value = configValue(key.path());
    return value.isValid() ? value.toString() : fallback;
}

bool setConfigValue(const BoolKey &key, bool value) {
    return setConfigValue(key.path(), value);
}

bool setConfigValue(const IntKey &key, int value) {
    Q_ASSERT(value >= key.min && value <= key.max);
    return setConfigValue(key.path(), value);
}

bool setConfigValue(const TextKey &key, const QString &value) {
    return setConfigValue(key.path(), value);
}

bool setConfigValue(const ChoiceKey &key, const QString &value) {
    // Reading takes any case, but here the spelling must match: "crlf" passes, "CRLF" does not.
    Q_ASSERT(key.allowedValues().contains(value));
    return setConfigValue(key.path(), value);
}

QString configValue(const TextKey &key, bool (*check)(const QString &), const char *what) {
    const QString fallback = QString::fromLatin1(key.defaultValue);
    const QString value = configString(key.path(), fallback);
    // An empty value gives the default without a call to check. When the key is missing, value is
    // already the default and goes through check too, so a default that is not empty must be one
    // that check accepts.
    if (value.isEmpty() || check(value))
        return value.isEmpty() ? fallback : value;
    sayConfigValueOnce(key.path(), value, QLatin1String("is not ") + QLatin1String(what),
                       fallback.isEmpty() ? QStringLiteral("none") : fallback);
    return fallback;
}
