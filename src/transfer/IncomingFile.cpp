/*
 * Takes a received file from the sender's announcement to its name on disk. The factories open a
 * .part file, or return null with the reason in why; write() fills it, and then complete() renames
 * it or keepPart() closes it as it is. Finding a free name and taking it are separate steps, so
 * inFolder() and complete() try again when the name is lost in between.
 */
#include "IncomingFile.h"

#include "transfer/ReceivedName.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStorageInfo>

namespace transfer {
namespace {

const QString partSuffix = QStringLiteral(".part");

// The first of name, "name (1)", ... of which neither it nor its .part exists.
QString freePath(const QDir &dir, const QString &name) {
    for (int n = 0;; ++n) {
        const QString path = dir.filePath(n == 0 ? name : numberedName(name, n));
        if (!QFileInfo::exists(path) && !QFileInfo::exists(path + partSuffix))
            return path;
    }
}

} // namespace

FileAnnouncement parseFileAnnouncement(const QByteArray &header) {
    FileAnnouncement a;
    const qsizetype nul = header.indexOf('\0');
    a.name = header.left(nul < 0 ? header.size() : nul);
    // With no NUL, mid() starts past the end and gives nothing, so the size becomes -1. A header
    // of "a.bin", NUL, "1024 100" gives size 1024 and, the time being octal, 64 seconds after the
    // epoch.
    const QList<QByteArray> fields = header.mid(a.name.size() + 1).split('\0').value(0).split(' ');
    bool ok = false;
    a.size = fields.value(0).toLongLong(&ok);
    if (!ok || a.size < 0)
        a.size = -1;
    const qint64 mtime = fields.value(1).toLongLong(&ok, 8);
    if (ok && mtime > 0)
        a.modified = QDateTime::fromSecsSinceEpoch(mtime);
    return a;
}

std::unique_ptr<IncomingFile> IncomingFile::announced(const QString &folder,
                                                      const FileAnnouncement &file,
                                                      TransferEnd *why, QString *detail) {
    const QString safe = safeReceivedName(file.name);
    if (safe.isEmpty()) {
        *why = TransferEnd::NameRefused;
        *detail = QString::fromUtf8(file.name);
        return nullptr;
    }
    return inFolder(folder, safe, file.size, why, detail);
}

std::unique_ptr<IncomingFile> IncomingFile::inFolder(const QString &folder, const QString &name,
                                                     qint64 announcedSize, TransferEnd *why,
                                                     QString *detail) {
    const QDir dir(folder);
    // A separator or ".." could lead out of the folder, so such a name is refused here too, for
    // callers that do not come through announced().
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == u"..") {
        *why = TransferEnd::NameRefused;
        return nullptr;
    }
    // Zero and the -1 of an unknown size skip the look at free space; a size equal to what is free
    // passes.
    if (announcedSize > 0) {
        const QStorageInfo storage(dir);
        if (storage.isValid() && storage.bytesAvailable() >= 0 &&
            announcedSize > storage.bytesAvailable()) {
            *why = TransferEnd::NoSpace;
            *detail = name;
            return nullptr;
        }
    }
    std::unique_ptr<IncomingFile> file(new IncomingFile);
    // NewOnly: a file that appeared since the look is not opened, the next name is.
    for (int tries = 0; tries < 100; ++tries) {
        file->m_finalPath = freePath(dir, name);
        file->m_file.setFileName(file->m_finalPath + partSuffix);
        if (file->m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file;
        if (!QFileInfo(dir.absolutePath()).isWritable())
            break;
    }
    *why = TransferEnd::FileError;
    *detail = file->m_file.errorString();
    return nullptr;
}

std::unique_ptr<IncomingFile> IncomingFile::atPath(const QString &path, TransferEnd *why,
                                                   QString *detail) {
    std::unique_ptr<IncomingFile> file(new IncomingFile);
    file->m_finalPath = path;
    // The old file stays untouched until complete() has flushed the new one.
    file->m_replace = true;
    file->m_file.setFileName(path + partSuffix);
    if (!file->m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *why = TransferEnd::FileError;
        *detail = file->m_file.errorString();
        return nullptr;
    }
    return file;
}

IncomingFile::~IncomingFile() {
    if (m_file.isOpen())
        keepPart();
}

bool IncomingFile::write(QByteArrayView bytes) {
    if (m_file.write(bytes.data(), bytes.size()) != bytes.size())
        return false;
    m_written += bytes.size();
    return true;
}

bool IncomingFile::complete(const QDateTime &modified) {
    // Flushed before the time is set, as a later write would change it again, and so that a write
    // error shows while the file is still under .part.
    if (!m_file.flush()) {
        keepPart();
        return false;
    }
    if (modified.isValid())
        m_file.setFileTime(modified, QFileDevice::FileModificationTime);
    m_file.close();
    const QString part = m_file.fileName();
    // QFile::rename refuses a taken name, so the file to be replaced has to go first.
    if (m_replace && QFileInfo::exists(m_finalPath))
        QFile::remove(m_finalPath);
    // rename never replaces: a name taken meanwhile moves on to the next free one.
    const QFileInfo info(m_finalPath);
    for (int tries = 0; tries < 100; ++tries) {
        if (QFile::rename(part, m_finalPath))
            return true;
        // The name first picked is passed over while its .part, this very file, exists, so the
        // search goes on to a numbered one.
        m_finalPath = freePath(info.dir(), info.fileName());
    }
    // After the last try path() names the file where it still lies.
    m_finalPath = part;
    return false;
}

void IncomingFile::keepPart() {
    m_file.close();
}

void keepUnfinished(std::unique_ptr<IncomingFile> &file, QStringList &parts) {
    if (!file)
        return;
    file->keepPart();
    parts << file->partPath();
    file.reset();
}

} // namespace transfer
