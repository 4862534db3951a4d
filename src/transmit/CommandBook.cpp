/*
 * Converts a command book between JSON and its structs, and turns entries into the bytes they
 * stand for. parseCommandBook checks the document from the outside in, then hands each list to
 * readList, which has one lambda per entry type pull the fields through a FieldReader. The first
 * problem ends the parse and is described in a CommandBookError. contentBytes and matchBytes work
 * on entries later, so hex text that does not parse is not noticed while the book is loaded.
 */
#include "transmit/CommandBook.h"

#include "transmit/HexParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// The parser stops quietly at the first bad pair; an entry must not.
std::optional<QByteArray> wholeHex(const QString &text) {
    // Each parsed byte must account for two characters that are not spaces. If the parser stops
    // after two bytes of "01 02 0G", the count gives 4 against 6 digits and the whole text is
    // refused. Only the space is left out of the count; a tab counts as a digit.
    QByteArray bytes;
    const int count = strHexToByteArray(text, bytes);
    qsizetype digits = 0;
    for (QChar c : text)
        if (c != u' ')
            ++digits;
    // Blank text is a valid entry of no bytes, which callers can tell from the nullopt of bad hex.
    if (digits == 0)
        return QByteArray();
    if (count * 2 != digits)
        return std::nullopt;
    bytes.truncate(count);
    return bytes;
}

QString modeName(ContentMode mode) {
    return mode == ContentMode::Hex ? u"hex"_s : u"text"_s;
}

// Reads one entry's fields; the first one wrong sets *badField.
class FieldReader {
public:
    FieldReader(const QJsonObject &object, QString *badField)
        : m_object(object)
        , m_badField(badField) {}

    // An absent optional field gives an empty string. A JSON null is not absent: it fails like any
    // other value that is not a string, even where the field is optional.
    QString text(const QString &key, bool required) {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() && !required)
            return {};
        if (!v.isString())
            fail(key);
        return v.toString();
    }
    // Absent means hex. The two names are matched exactly, so "Hex" is a bad field.
    ContentMode mode(const QString &key) {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined())
            return ContentMode::Hex;
        if (v == u"hex"_s)
            return ContentMode::Hex;
        if (v == u"text"_s)
            return ContentMode::Text;
        fail(key);
        return ContentMode::Hex;
    }
    LineEnd lineEnd(const QString &key) {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined())
            return LineEnd::None;
        const auto end = v.isString() ? lineEndFromName(v.toString()) : std::nullopt;
        if (!end)
            fail(key);
        return end.value_or(LineEnd::None);
    }
    ChecksumKind checksum(const QString &key) {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined())
            return ChecksumKind::None;
        const auto kind = v.isString() ? checksumFromName(v.toString()) : std::nullopt;
        if (!kind)
            fail(key);
        return kind.value_or(ChecksumKind::None);
    }
    int delay(const QString &key) {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined())
            return 0;
        // The fallback of -1 puts anything but a number below the range.
        const double d = v.toDouble(-1);
        // The last test refuses fractions: 1.5 becomes 1 and no longer equals itself. It comes
        // after the range tests, so the cast to qint64 only sees values that fit.
        if (!v.isDouble() || d < 0 || d > kMaxDelayMs || d != double(qint64(d)))
            fail(key);
        // A refused value still reaches this line, because fail does not leave the function; the
        // clamp keeps the conversion to int in range.
        return int(qBound(0.0, d, double(kMaxDelayMs)));
    }
    bool flag(const QString &key, bool fallback) {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined())
            return fallback;
        if (!v.isBool())
            fail(key);
        return v.toBool(fallback);
    }

private:
    void fail(const QString &key) {
        // Later failures leave the first key in place. Reading goes on with default values after a
        // failure, so the caller has to look at the key once the entry is done.
        if (m_badField->isEmpty())
            *m_badField = key;
    }

    const QJsonObject &m_object;
    QString *m_badField;
};

template <typename Entry, typename Read>
bool readList(const QJsonObject &root, const QString &list, QList<Entry> &out,
              CommandBookError &error, Read read) {
    const QJsonValue value = root.value(list);
    // A list that is missing counts as empty and is no error, but one that is present must be an
    // array.
    if (value.isUndefined())
        return true;
    error.list = list;
    if (!value.isArray()) {
        error.kind = CommandBookError::Kind::NotAList;
        return false;
    }
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        error.index = int(i);
        if (!array[i].isObject()) {
            error.kind = CommandBookError::Kind::NotAnEntry;
            return false;
        }
        QString badField;
        FieldReader fields(array[i].toObject(), &badField);
        // The entry is appended before its fields are known to be good, so on failure the list
        // ends with a bad one. parseCommandBook then drops the whole book.
        out.append(read(fields));
        if (!badField.isEmpty()) {
            error.kind = CommandBookError::Kind::BadField;
            error.field = badField;
            return false;
        }
    }
    return true;
}

} // namespace

// Each mode uses only its own extras: text takes the encoding and the line end and ignores the
// checksum, hex does the reverse. Hex "01 03" with Sum8 gives 01 03 04. Only hex can yield
// nullopt.
std::optional<QByteArray> contentBytes(ContentMode mode, const QString &content, LineEnd lineEnd,
                                       ChecksumKind checksum, TextEncoding encoding) {
    if (mode == ContentMode::Text)
        return encodeText(encoding, content) + lineEndBytes(lineEnd);
    const auto bytes = wholeHex(content);
    if (!bytes)
        return std::nullopt;
    return withChecksum(checksum, *bytes);
}

// The pattern is the bare bytes: the rule's line end and checksum apply to its reply, not to what
// is matched.
std::optional<QByteArray> matchBytes(const ReplyRule &rule, TextEncoding encoding) {
    return rule.matchMode == ContentMode::Text ? encodeText(encoding, rule.match)
                                               : wholeHex(rule.match);
}

// The error is written only on failure and may be null. A missing version is refused like a wrong
// one.
std::optional<CommandBook> parseCommandBook(const QByteArray &json, CommandBookError *error) {
    CommandBookError e;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    CommandBook book;
    bool ok = false;
    if (parseError.error != QJsonParseError::NoError) {
        e.kind = CommandBookError::Kind::NotJson;
        e.jsonError = parseError.errorString();
    } else if (!doc.isObject()) {
        e.kind = CommandBookError::Kind::NotAnObject;
    } else if (doc.object().value(u"version"_s) != QJsonValue(1)) {
        e.kind = CommandBookError::Kind::WrongVersion;
    } else {
        const QJsonObject root = doc.object();
        // The replies are read only once the commands have passed, so the error describes the
        // first bad list. Within an entry, the order of the reads decides which bad field is
        // reported.
        ok = readList(root, u"commands"_s, book.commands, e,
                      [](FieldReader &f) {
                          CommandEntry c;
                          c.name = f.text(u"name"_s, false);
                          c.content = f.text(u"content"_s, true);
                          c.mode = f.mode(u"mode"_s);
                          c.lineEnd = f.lineEnd(u"lineEnd"_s);
                          c.checksum = f.checksum(u"checksum"_s);
                          c.delayMs = f.delay(u"delayMs"_s);
                          c.checked = f.flag(u"checked"_s, false);
                          return c;
                      }) &&
             readList(root, u"replies"_s, book.replies, e, [](FieldReader &f) {
                 ReplyRule r;
                 r.match = f.text(u"match"_s, true);
                 r.matchMode = f.mode(u"matchMode"_s);
                 r.reply = f.text(u"reply"_s, true);
                 r.replyMode = f.mode(u"replyMode"_s);
                 r.lineEnd = f.lineEnd(u"lineEnd"_s);
                 r.checksum = f.checksum(u"checksum"_s);
                 r.delayMs = f.delay(u"delayMs"_s);
                 // A rule that does not mention this is on, whereas a command's "checked" is off
                 // by default.
                 r.enabled = f.flag(u"enabled"_s, true);
                 return r;
             });
    }
    if (!ok) {
        if (error)
            *error = e;
        return std::nullopt;
    }
    return book;
}

// Writes every field, defaults included, under the keys parseCommandBook reads, so a key renamed
// here must be renamed there too.
QByteArray commandBookJson(const CommandBook &book) {
    QJsonArray commands;
    for (const CommandEntry &c : book.commands)
        commands.append(QJsonObject{{u"name"_s, c.name},
                                    {u"content"_s, c.content},
                                    {u"mode"_s, modeName(c.mode)},
                                    {u"lineEnd"_s, lineEndName(c.lineEnd)},
                                    {u"checksum"_s, QString(checksumName(c.checksum))},
                                    {u"delayMs"_s, c.delayMs},
                                    {u"checked"_s, c.checked}});
    QJsonArray replies;
    for (const ReplyRule &r : book.replies)
        replies.append(QJsonObject{{u"match"_s, r.match},
                                   {u"matchMode"_s, modeName(r.matchMode)},
                                   {u"reply"_s, r.reply},
                                   {u"replyMode"_s, modeName(r.replyMode)},
                                   {u"lineEnd"_s, lineEndName(r.lineEnd)},
                                   {u"checksum"_s, QString(checksumName(r.checksum))},
                                   {u"delayMs"_s, r.delayMs},
                                   {u"enabled"_s, r.enabled}});
    // The version must stay the number that parseCommandBook accepts, or saved books could not be
    // loaded again.
    const QJsonObject root{{u"version"_s, 1}, {u"commands"_s, commands}, {u"replies"_s, replies}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
