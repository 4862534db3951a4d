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
    bool keepBlanks = false; // Text only: read as written, not trimmed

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
inline constexpr const char *kHexBytes = "hex bytes such as AA 55, or empty";
inline constexpr ChoiceKey plotFormat{
    {"plot", "format", ConfigType::Choice, "text", "text|binary"}};
inline constexpr TextKey plotBinaryHeader{
    {"plot", "binaryHeader", ConfigType::Text, "", kHexBytes}};
inline constexpr ChoiceKey plotBinaryType{
    {"plot", "binaryType", ConfigType::Choice, "f32le",
     "i8|u8|i16le|u16le|i32le|u32le|f32le|f64le|i16be|u16be|i32be|u32be|f32be|f64be"}};
inline constexpr IntKey plotBinaryChannels{
    {"plot", "binaryChannels", ConfigType::Int, "1", "", 1, 64}};
inline constexpr TextKey plotBinaryTail{{"plot", "binaryTail", ConfigType::Text, "", kHexBytes}};
inline constexpr ChoiceKey plotXAxis{
    {"plot", "xAxis", ConfigType::Choice, "sample", "sample|time"}};
// Samples, or seconds when the x axis is time: not a whole number always.
inline constexpr TextKey plotSpan{
    {"plot", "span", ConfigType::Text, "1000",
     "a number above 0 and at most 1e9: samples, or seconds with xAxis=time"}};
inline constexpr IntKey plotMaxSamples{
    {"plot", "maxSamples", ConfigType::Int, "10000000", "", 1000, 100000000}};
inline constexpr TextKey plotGeometry{{"plot", "geometry", ConfigType::Text, "",
                                       "the plot window's place and size, as it writes them"}};
// The options dialog: each off by default, so a new file gives the window as
// it always was.
inline constexpr BoolKey windowResizable{{"window", "resizable", ConfigType::Bool, "false"}};
inline constexpr TextKey windowGeometry{{"window", "geometry", ConfigType::Text, "",
                                         "the window's size and place, as Kelvora writes it"}};
inline constexpr BoolKey viewScrollBar{{"view", "scrollBar", ConfigType::Bool, "false"}};
inline constexpr BoolKey portApplyListsOnOpen{
    {"port", "applyListsOnOpen", ConfigType::Bool, "false"}};
inline constexpr BoolKey windowRestoreLast{{"window", "restoreLast", ConfigType::Bool, "false"}};
inline constexpr BoolKey sendEnterSends{{"send", "enterSends", ConfigType::Bool, "false"}};
// What the window restores at start-up when [window] restoreLast is on.
inline constexpr IntKey lastPort{{"last", "port", ConfigType::Int, "1", "", 1, 4}};
inline constexpr TextKey lastSettings{
    {"last", "settings", ConfigType::Text, "9600,N,8,1", "a settings string such as 115200,N,8,1"}};
inline constexpr BoolKey lastHexDisplay{{"last", "hexDisplay", ConfigType::Bool, "true"}};
inline constexpr BoolKey lastHexSend{{"last", "hexSend", ConfigType::Bool, "true"}};
inline constexpr TextKey lastPeriod{
    {"last", "period", ConfigType::Text, "1000", "the text of the period field"}};
inline constexpr TextKey lastSendText{{"last", "sendText", ConfigType::Text, "",
                                       "the send area's text, up to 4096 characters", 0, 0, true}};
inline constexpr TextKey scriptRecent{
    {"script", "recent", ConfigType::Text, "",
     "the last ten scripts run, newest first, separated by : (; on Windows)"}};
// The language of the window's texts; the sources hold the Chinese ones.
inline constexpr ChoiceKey uiLanguage{{"ui", "language", ConfigType::Choice, "zh_CN", "zh_CN|en"}};
inline constexpr ChoiceKey viewHexLayout{
    {"view", "hexLayout", ConfigType::Choice, "pairs", "pairs|dump"}};
inline constexpr ChoiceKey viewDumpWidth{
    {"view", "dumpWidth", ConfigType::Choice, "16", "8|16|32"}};
inline constexpr TextKey highlightRules{
    {"highlight", "rules", ConfigType::Text, "",
     "a JSON array of up to 16 rules, each {\"pattern\", \"mode\": \"text\" or \"hex\", "
     "\"color\": \"#rrggbb\", \"enabled\"}"}};
// File transfers: the device's sz or rz starts one; where received files go.
// Off unless chosen: by default what the device sends is shown, whatever it is.
inline constexpr BoolKey transferZmodemAuto{{"transfer", "zmodemAuto", ConfigType::Bool, "false"}};
inline constexpr TextKey transferFolder{
    {"transfer", "folder", ConfigType::Text, "",
     "the folder received files go to; empty: the user's download folder"}};
inline constexpr BoolKey transferAskFolder{{"transfer", "askFolder", ConfigType::Bool, "true"}};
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
QString configValue(const TextKey &key); // trimmed, unless the key keeps its blanks

// Stores the value; false (said on stderr) when the file cannot be written.
// A choice must be one of the allowed values.
bool setConfigValue(const BoolKey &key, bool value);
bool setConfigValue(const IntKey &key, int value);
bool setConfigValue(const TextKey &key, const QString &value);
bool setConfigValue(const ChoiceKey &key, const QString &value);

// A text key's value that check() accepts; else, when it is not empty, it
// is said once (the value "is not" what) and the default used.
QString configValue(const TextKey &key, bool (*check)(const QString &), const char *what);
