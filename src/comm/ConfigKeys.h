#pragma once

// Every key of Kelvora.conf, typed: the one place a key's section, name,
// default and allowed values are written. Each layer reads and writes its
// options through these, and ConfigFile's checks: a value that is none of
// the allowed ones is said once on stderr and the default used. The README's
// table of keys is held against allConfigKeys() by a test.

#include <QList>
#include <QString>
#include <QStringList>

enum class ConfigType { Bool, Int, Choice, Text };

struct ConfigKey {
    const char *section;
    const char *name;
    ConfigType type;
    const char *defaultValue; // as written in the file; empty: none
    // Choice: the values, '|' between them (read in any case, written as
    // here); Text: what the value is, in words.
    const char *allowed = "";
    int min = 0; // Int only
    int max = 0;

    // "section/name", as QSettings names it.
    QString path() const;
    // Bool: true, false; Choice: its values; Int: min and max.
    QStringList allowedValues() const;
};

// One type per kind of value, so that a key is read and written as what it is.
struct BoolKey : ConfigKey {};
struct IntKey : ConfigKey {};
struct ChoiceKey : ConfigKey {};
struct TextKey : ConfigKey {};

namespace ConfigKeys {
inline constexpr const char *kAddress = "a device path, rfc2217://HOST:PORT or tcp://HOST:PORT";
// COM1 to COM4: what each stands for, when neither the command line nor the
// environment names it.
inline constexpr TextKey portCom1{{"ports", "COM1", ConfigType::Text, "", kAddress}};
inline constexpr TextKey portCom2{{"ports", "COM2", ConfigType::Text, "", kAddress}};
inline constexpr TextKey portCom3{{"ports", "COM3", ConfigType::Text, "", kAddress}};
inline constexpr TextKey portCom4{{"ports", "COM4", ConfigType::Text, "", kAddress}};
inline constexpr BoolKey viewFollow{{"view", "follow", ConfigType::Bool, "false"}};
inline constexpr ChoiceKey textEncoding{
    {"text", "encoding", ConfigType::Choice, "UTF-8", "UTF-8|GB18030"}};
inline constexpr BoolKey viewTimestamps{{"view", "timestamps", ConfigType::Bool, "false"}};
inline constexpr BoolKey viewShowSent{{"view", "showSent", ConfigType::Bool, "false"}};
inline constexpr ChoiceKey sendLineEnd{
    {"send", "lineEnd", ConfigType::Choice, "none", "none|cr|lf|crlf"}};
inline constexpr IntKey sendLineDelay{{"send", "lineDelay", ConfigType::Int, "10", "", 0, 60000}};
inline constexpr BoolKey linesDtr{{"lines", "dtr", ConfigType::Bool, "true"}};
inline constexpr BoolKey linesRts{{"lines", "rts", ConfigType::Bool, "true"}};
inline constexpr BoolKey portReconnect{{"port", "reconnect", ConfigType::Bool, "false"}};
inline constexpr ChoiceKey sendChecksum{
    {"send", "checksum", ConfigType::Choice, "none",
     "none|sum8|xor8|crc8|crc16-modbus|crc16-ccitt-false|crc16-xmodem|crc32"}};
inline constexpr BoolKey replyEnabled{{"reply", "enabled", ConfigType::Bool, "false"}};
inline constexpr TextKey quickSendGeometry{{"quickSend", "geometry", ConfigType::Text, "",
                                            "the window's size and place, as Kelvora writes it"}};
inline constexpr ChoiceKey viewHexLayout{
    {"view", "hexLayout", ConfigType::Choice, "pairs", "pairs|dump"}};
inline constexpr ChoiceKey viewDumpWidth{
    {"view", "dumpWidth", ConfigType::Choice, "16", "8|16|32"}};
inline constexpr TextKey highlightRules{
    {"highlight", "rules", ConfigType::Text, "",
     "a JSON array of up to 16 rules, each {\"pattern\", \"mode\": \"text\" or \"hex\", "
     "\"color\": \"#rrggbb\", \"enabled\"}"}};
} // namespace ConfigKeys

// Every key, in the README's order.
QList<const ConfigKey *> allConfigKeys();
// The key of COMn (1 to 4), or nullptr.
const TextKey *comPortKey(int port);

// The value in the file, or the default when the key is not there or its
// value is not allowed (said once). A choice comes spelled as allowed.
bool configValue(const BoolKey &key);
int configValue(const IntKey &key);
QString configValue(const ChoiceKey &key);
QString configValue(const TextKey &key); // trimmed

// Stores the value; false (said on stderr) when the file cannot be written.
// A choice must be one of the allowed values.
bool setConfigValue(const BoolKey &key, bool value);
bool setConfigValue(const IntKey &key, int value);
bool setConfigValue(const TextKey &key, const QString &value);
bool setConfigValue(const ChoiceKey &key, const QString &value);
