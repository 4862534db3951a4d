#include "transmit/CommandBookFile.h"

#include "comm/CommMessages.h"
#include "comm/ConfigFile.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

CommandBookFile::CommandBookFile(QString path)
    : m_path(std::move(path)) {}

QString CommandBookFile::defaultPath() {
    return QFileInfo(configFilePath()).absolutePath() + u"/Kelvora-commands.json"_s;
}

std::optional<CommandBook> CommandBookFile::read(const QString &path, QString *reason) {
    QByteArray bytes;
    if (!readConfigFolderFile(path, kMaxBytes, &bytes, reason))
        return std::nullopt;
    CommandBookError error;
    const auto book = parseCommandBook(bytes, &error);
    if (!book && reason)
        *reason = u"%1: %2"_s.arg(path, commandBookErrorText(error));
    return book;
}

bool CommandBookFile::write(const QString &path, const CommandBook &book, QString *reason) {
    return writeConfigFolderFile(path, commandBookJson(book), reason);
}

CommandBook CommandBookFile::load() {
    if (!QFileInfo::exists(m_path) && !QFileInfo(m_path).isSymLink())
        return {};
    QString reason;
    const auto book = read(m_path, &reason);
    if (book)
        return *book;
    m_keepAsItIs = true;
    writeStderrLine(reason + u"; ignored, and not written over in this run"_s);
    return {};
}

bool CommandBookFile::save(const CommandBook &book) {
    if (m_keepAsItIs)
        return false;
    QString reason;
    if (write(m_path, book, &reason))
        return true;
    writeStderrLine(reason);
    return false;
}

QString commandBookErrorText(const CommandBookError &error) {
    using K = CommandBookError::Kind;
    const QString where =
        error.index >= 0 ? u"%1[%2]"_s.arg(error.list).arg(error.index + 1) : error.list;
    switch (error.kind) {
    case K::NotJson:
        return u"not JSON (%1)"_s.arg(error.jsonError);
    case K::NotAnObject:
        return u"not a JSON object"_s;
    case K::WrongVersion:
        return u"\"version\" is not 1"_s;
    case K::NotAList:
        return u"\"%1\" is not a list"_s.arg(error.list);
    case K::NotAnEntry:
        return u"%1 is not an object"_s.arg(where);
    case K::BadField:
        return u"%1: \"%2\" is missing or not allowed"_s.arg(where, error.field);
    }
    return {};
}
