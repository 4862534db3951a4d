#include "comm/ConfigFile.h"

#include "comm/CommMessages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// What identifies one version of the file; a change of any part rereads it.
struct FileStamp {
    bool exists = false;
    qint64 size = -1;
    qint64 mtimeNs = -1;
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp &) const = default;
};

struct Cache {
    bool loaded = false;
    QString path;
    FileStamp stamp;
    QHash<QString, QVariant> values;
    QString lastComplaint; // said once per distinct reason
};

Cache &cache() {
    static Cache c;
    return c;
}

void complainOnce(const QString &reason) {
    Cache &c = cache();
    if (c.lastComplaint == reason)
        return;
    c.lastComplaint = reason;
    writeStderrLine(reason);
}

// A file that is not there (a dangling link too) is no problem; one that
// cannot be looked at (a link loop, a folder that is closed) is said.
QString lookFailed(const QString &path, FileStamp *stamp) {
    // Taken first, since later calls may change errno.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
        return {};
    // Something is there though it cannot be looked at: with exists set, currentValues() reports
    // it and does not treat the file as missing.
    stamp->exists = true;
    return QStringLiteral("%1: %2; ignored").arg(path, QString::fromLocal8Bit(strerror(error)));
}

// Returns an empty reason when the file can be read.
QString inspect(const QString &path, FileStamp *stamp) {
    *stamp = FileStamp{};
#ifdef Q_OS_WIN
    struct _stat64 st;
    if (_wstat64(reinterpret_cast<const wchar_t *>(path.utf16()), &st) != 0)
        return lookFailed(path, stamp);
    stamp->mtimeNs = qint64(st.st_mtime) * 1000000000;
#else
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return lookFailed(path, stamp);
    stamp->mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    stamp->exists = true;
    stamp->size = st.st_size;
    stamp->device = quint64(st.st_dev);
    stamp->inode = quint64(st.st_ino);
    if ((st.st_mode & S_IFMT) != S_IFREG)
        return QStringLiteral("%1: not a regular file; ignored").arg(path);
    if (st.st_size > kMaxConfigFileSize)
        return QStringLiteral("%1: larger than %2 bytes; ignored")
            .arg(path)
            .arg(kMaxConfigFileSize);
    return {};
}

// Opens without blocking (a FIFO swapped in after the stat cannot hang us)
// and reads at most the bound.
bool readBounded(const QString &path, QByteArray *bytes, QString *reason,
                 qint64 maxBytes = kMaxConfigFileSize) {
#ifdef Q_OS_WIN
    const int fd = _wopen(reinterpret_cast<const wchar_t *>(path.utf16()), _O_RDONLY | _O_BINARY);
#else
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
#endif
    if (fd < 0) {
        *reason =
            QStringLiteral("%1: %2; ignored").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    QFile file;
    // On success file owns fd and closes it when this function returns; if open() fails, fd is
    // still ours to close.
    bool ok = file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (ok) {
#ifndef Q_OS_WIN
        struct stat st;
        // Asked of the open descriptor, since the path may by now name something other than what
        // inspect() saw.
        ok = ::fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG;
        if (!ok)
            *reason = QStringLiteral("%1: not a regular file; ignored").arg(path);
#endif
    } else {
        ::close(fd);
        *reason = QStringLiteral("%1: %2; ignored").arg(path, file.errorString());
    }
    if (ok) {
        *bytes = file.read(maxBytes + 1);
        // One byte more than the bound was asked for, so a file of exactly maxBytes passes and one
        // that grew since the stat is caught.
        if (bytes->size() > maxBytes) {
            ok = false;
            *reason = QStringLiteral("%1: larger than %2 bytes; ignored").arg(path).arg(maxBytes);
        }
    }
    return ok;
}

// QSettings takes almost anything for INI and makes keys of noise: a file
// whose lines are not all blank, comments, [groups] or key=value (or the
// rest of a value continued with a backslash), or that is not UTF-8, is no
// configuration file.
bool looksLikeIni(const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // NUL is valid UTF-8, so it needs a test of its own.
    if (utf8.hasError() || text.contains(QChar(0)))
        return false;
    bool continued = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        // A line with nothing before its "=" is refused, as indexOf() must be above 0. trimmed()
        // has already taken off a CR, so files with CRLF line ends pass.
        const bool ok = continued || line.isEmpty() || line.startsWith(u';') ||
                        line.startsWith(u'#') || (line.startsWith(u'[') && line.endsWith(u']')) ||
                        line.indexOf(u'=') > 0;
        if (!ok)
            return false;
        continued = line.endsWith(u'\\');
    }
    return true;
}

// QSettings reads only files; it gets a private copy of the checked bytes so
// that what it parses is what was checked.
bool parse(const QByteArray &bytes, QHash<QString, QVariant> *values, QString *reason,
           const QString &path) {
    if (!looksLikeIni(bytes)) {
        *reason = QStringLiteral("%1: not an INI file; ignored").arg(path);
        return false;
    }
    QTemporaryFile copy;
    // flush() puts the bytes in the file before QSettings opens it by name; the copy is deleted
    // when this function returns.
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush()) {
        *reason = QStringLiteral("%1: cannot be read (%2); ignored").arg(path, copy.errorString());
        return false;
    }
    QSettings settings(copy.fileName(), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        *reason = QStringLiteral("%1: not an INI file; ignored").arg(path);
        return false;
    }
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys)
        values->insert(key, settings.value(key));
    return true;
}

// The returned reference is into the cache, and a later call may clear and refill it, so callers
// copy what they need at once.
const QHash<QString, QVariant> &currentValues() {
    Cache &c = cache();
    const QString path = configFilePath();
    FileStamp stamp;
    // The stamp is taken before the content is read: a change in between leaves the older stamp in
    // the cache, and the next call reads again.
    const QString problem = inspect(path, &stamp);
    // This also covers a refused file: while its stamp stays the same, the empty values are served
    // without reading or complaining again.
    if (c.loaded && c.path == path && c.stamp == stamp)
        return c.values;
    c.loaded = true;
    c.path = path;
    c.stamp = stamp;
    c.values.clear();
    if (!stamp.exists)
        return c.values;
    QString reason = problem;
    QByteArray bytes;
    // A good read clears the last complaint, so the same problem coming back later is said again.
    // parse() fills the values only after its checks have passed, so a refused file leaves them
    // empty.
    if (reason.isEmpty() && readBounded(path, &bytes, &reason) &&
        parse(bytes, &c.values, &reason, path))
        c.lastComplaint.clear();
    else
        complainOnce(reason);
    return c.values;
}

} // namespace

QString configFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1String("/Kelvora.conf");
}

QVariant configValue(const QString &key, const QVariant &fallback) {
    return currentValues().value(key, fallback);
}

// A value that is none of the allowed ones: said once for each value.
void sayConfigValueOnce(const QString &key, const QString &value, const QString &what,
                        const QString &fallback) {
    static QSet<QString> said;
    const QString line = QStringLiteral("%1: [%2] %3=%4 %5; %6 is used")
                             .arg(configFilePath(), key.section(u'/', 0, 0), key.section(u'/', 1),
                                  value, what, fallback);
    if (!said.contains(line)) {
        said.insert(line);
        writeStderrLine(line);
    }
}

bool configBool(const QString &key, bool fallback) {
    const QVariant v = configValue(key);
    if (!v.isValid())
        return fallback;
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("1"))
        return true;
    if (s == QLatin1String("false") || s == QLatin1String("0"))
        return false;
    sayConfigValueOnce(key, v.toString(), QStringLiteral("is neither true nor false"),
                       fallback ? QStringLiteral("true") : QStringLiteral("false"));
    return fallback;
}

QString configChoice(const QString &key, const QStringList &allowed, const QString &fallback) {
    const QString s = configString(key);
    if (s.isEmpty())
        return fallback;
    for (const QString &value : allowed)
        if (s.compare(value, Qt::CaseInsensitive) == 0)
            return value;
    sayConfigValueOnce(
        key, s,
        allowed.size() == 2
            ? QStringLiteral("is neither %1 nor %2").arg(allowed.at(0), allowed.at(1))
            : QStringLiteral("is not one of %1").arg(allowed.join(u'|')),
        fallback);
    return fallback;
}

QString configString(const QString &key, const QString &fallback) {
    const QVariant v = configValue(key);
    // A key present with an empty value gives an empty string, not the fallback.
    return v.isValid() ? v.toString().trimmed() : fallback;
}

int configInt(const QString &key, int fallback, int min, int max) {
    const QVariant v = configValue(key);
    if (!v.isValid())
        return fallback;
    // Digits only, with an optional sign: not "1e3", not "10ms".
    const QString s = v.toString().trimmed();
    bool ok = !s.isEmpty() && std::all_of(s.begin() + (s.front() == u'-' ? 1 : 0), s.end(),
                                          [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    const int number = ok ? s.toInt(&ok) : 0;
    if (ok && number >= min && number <= max)
        return number;
    sayConfigValueOnce(key, v.toString(),
                       QStringLiteral("is not a whole number from %1 to %2").arg(min).arg(max),
                       QString::number(fallback));
    return fallback;
}

namespace {
// The text of an INI line, without its line end, as QSettings reads it.
QStringView lineText(QStringView line) {
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

QString sectionOf(QStringView line) {
    const QStringView t = lineText(line).trimmed();
    return t.startsWith(u'[') && t.endsWith(u']') ? t.sliced(1, t.size() - 2).trimmed().toString()
                                                  : QString();
}

bool isComment(QStringView t) {
    return t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#');
}

// The file with name=value set in [section], everything else as it was: the
// user's comments, order and spelling stay. The key's last line in the
// section is changed (the one QSettings reads), or a line is added after
// the section's last key, or the section is added at the end.
QString withValue(const QString &text, const QString &section, const QString &name,
                  const QString &value) {
    QStringList lines;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype lf = text.indexOf(u'\n', at);
        const qsizetype end = lf < 0 ? text.size() : lf + 1;
        lines.append(text.sliced(at, end - at));
        at = end;
    }
    const QString eol =
        text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QString entry = name + u'=' + value;
    qsizetype keyLine = -1;   // the key's last line in the section
    qsizetype keyLines = 0;   // with the lines its value continues on
    qsizetype afterLast = -1; // the line after the section's last key
    QString current;
    bool continued = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView t = lineText(lines.at(i)).trimmed();
        if (continued) {
            continued = t.endsWith(u'\\');
            if (keyLine >= 0 && keyLine + keyLines == i)
                ++keyLines;
            if (current == section)
                afterLast = i + 1;
            continue;
        }
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            current = sectionOf(lines.at(i));
            if (current == section && afterLast < 0)
                afterLast = i + 1;
            continue;
        }
        if (isComment(t) || current != section)
            continue;
        continued = t.endsWith(u'\\');
        afterLast = i + 1;
        if (t.left(t.indexOf(u'=')).trimmed() == name) {
            keyLine = i;
            keyLines = 1;
        }
    }
    if (keyLine >= 0) {
        const QString ending = lines.at(keyLine + keyLines - 1)
                                   .sliced(lineText(lines.at(keyLine + keyLines - 1)).size());
        lines.remove(keyLine, keyLines);
        lines.insert(keyLine, entry + (ending.isEmpty() ? eol : ending));
    } else if (afterLast >= 0) {
        if (!lines.at(afterLast - 1).endsWith(u'\n'))
            lines[afterLast - 1] += eol;
        lines.insert(afterLast, entry + eol);
    } else {
        if (!lines.isEmpty() && !lines.constLast().endsWith(u'\n'))
            lines.last() += eol;
        if (!lines.isEmpty() && !lineText(lines.constLast()).trimmed().isEmpty())
            lines.append(eol);
        lines.append(u'[' + section + u']' + eol);
        lines.append(entry + eol);
    }
    return lines.join(QString());
}

// A value as QSettings reads it back: plain when it is one word, else quoted.
QString iniValue(const QVariant &value) {
    const QString s = value.toString();
    const bool plain = !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) {
        return c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_' || c == u'/' ||
               c == u':' || c == u'+';
    }) && !s.startsWith(u'@');
    if (plain)
        return s;
    QString quoted = s;
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    // A line break would end the line; a leading '@' is Qt's mark of a typed value.
    quoted.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
    if (quoted.startsWith(u'@'))
        quoted.prepend(u'@');
    return u'"' + quoted + u'"';
}
} // namespace

bool setConfigValue(const QString &key, const QVariant &value) {
    const QString path = configFilePath();
    FileStamp stamp;
    if (const QString problem = inspect(path, &stamp); !problem.isEmpty()) {
        writeStderrLine(QStringLiteral("%1: option %2 not saved").arg(problem, key));
        return false;
    }
    QString reason;
    QByteArray bytes;
    if (stamp.exists && !readBounded(path, &bytes, &reason)) {
        writeStderrLine(QStringLiteral("%1: option %2 not saved").arg(reason, key));
        return false;
    }
    // What cannot be read as a configuration file is not written over.
    if (stamp.exists && !looksLikeIni(bytes)) {
        writeStderrLine(
            QStringLiteral("%1: not an INI file; ignored: option %2 not saved").arg(path, key));
        return false;
    }
    // Only the changed line is written: the rest of the file is the user's.
    const QString text = withValue(QString::fromUtf8(bytes), key.section(u'/', 0, 0),
                                   key.section(u'/', 1), iniValue(value));
    if (!writeConfigFolderFile(path, text.toUtf8(), &reason)) {
        writeStderrLine(QStringLiteral("%1: option %2 not saved").arg(reason, key));
        return false;
    }
    cache().loaded = false;
    return true;
}

bool readConfigFolderFile(const QString &path, qint64 maxBytes, QByteArray *bytes,
                          QString *reason) {
    bytes->clear();
    FileStamp stamp;
    // Called for the stamp alone: the reason it returns goes by kMaxConfigFileSize, while the
    // bound here is maxBytes.
    inspect(path, &stamp);
    // A missing file is a success with empty bytes, so the caller cannot tell it from an empty
    // one.
    if (!stamp.exists)
        return true;
    if (!QFileInfo(path).isFile()) {
        *reason = QStringLiteral("%1: not a regular file; ignored").arg(path);
        return false;
    }
    if (stamp.size > maxBytes) {
        *reason = QStringLiteral("%1: larger than %2 bytes; ignored").arg(path).arg(maxBytes);
        return false;
    }
    return readBounded(path, bytes, reason, maxBytes);
}

bool writeConfigFolderFile(const QString &path, const QByteArray &bytes, QString *reason) {
    FileStamp stamp;
    inspect(path, &stamp);
    if (stamp.exists && !QFileInfo(path).isFile()) {
        *reason = QStringLiteral("%1: not a regular file; not written").arg(path);
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place in commit(), so a failed open or
    // write leaves the earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *reason = QStringLiteral("%1: %2; not written").arg(path, file.errorString());
        return false;
    }
    return true;
}

void resetConfigCache() {
    // Forgets the last complaint as well, so a bad file is reported afresh; configBool()'s own set
    // of messages is kept.
    cache() = Cache{};
}
