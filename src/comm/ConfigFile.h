#pragma once

// Kelvora.conf, the one configuration file: the COM map's [ports] and the
// options the menus remember ([view], [text], [send], [lines], [port]). Its
// keys are in ConfigKeys, through which the program reads and writes them;
// these take a key's "section/name" for ConfigKeys and the tests.
//
// A hostile or broken file must not hang or slow the program: it is read
// only when it is a regular file of at most kMaxConfigFileSize bytes, opened
// without blocking, once, and again only when its size, time or identity
// changed. A file that cannot be used is said once on stderr, naming it, and
// counts as empty. Writes go through the same checks and never replace
// anything but a regular file (or create a new one). UI thread only.

#include <QString>
#include <QStringList>
#include <QVariant>

inline constexpr qint64 kMaxConfigFileSize = 1 << 20;

// $XDG_CONFIG_HOME/Kelvora.conf (~/.config/Kelvora.conf), or Windows' own.
QString configFilePath();

// "group/key", as QSettings names it; fallback when the file or key is not there.
QVariant configValue(const QString &key, const QVariant &fallback = {});
bool configBool(const QString &key, bool fallback);
QString configString(const QString &key, const QString &fallback = {});

// One of allowed, in any case, given as spelled there; fallback when the key
// is not there or empty, and when it is anything else (said once on stderr).
QString configChoice(const QString &key, const QStringList &allowed, const QString &fallback);

// A whole number from min to max; fallback when the key is not there, and
// when its value is anything else (said once on stderr).
int configInt(const QString &key, int fallback, int min, int max);

// Says once on stderr that the key's value `what` ("is not a number") and
// that fallback is used instead, for checks made by the key's reader.
void sayConfigValueOnce(const QString &key, const QString &value, const QString &what,
                        const QString &fallback);

// Stores value under "group/key", changing that line alone: comments, order
// and the other keys stay as the user wrote them. False (and one stderr
// line) when the file cannot be read or written.
bool setConfigValue(const QString &key, const QVariant &value);

// Files beside Kelvora.conf (the send history), read with the same care: a
// regular file of at most maxBytes, opened without blocking. A missing file is
// read as empty. False with the reason, naming the file, otherwise.
bool readConfigFolderFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *reason);
// Replaces the file whole (written aside, then renamed), or makes it; never
// writes over anything but a regular file.
bool writeConfigFolderFile(const QString &path, const QByteArray &bytes, QString *reason);

// Forgets what was read, so the next read looks at the file afresh (tests).
void resetConfigCache();
