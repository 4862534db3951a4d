#pragma once

// A file being received. It is written under its name with ".part" appended
// and takes its own name only once it arrived whole, so an unfinished one is
// never mistaken for a complete one; an existing file is never overwritten.

#include "transfer/TransferSession.h"

#include <QDateTime>
#include <QFile>

#include <memory>

namespace transfer {

// What a sender says of a file: "name\0size mtime mode ..." (YMODEM's block
// 0, ZMODEM's ZFILE data); size -1 and no time where it says nothing usable.
struct FileAnnouncement {
    QByteArray name;
    qint64 size = -1;
    QDateTime modified;
};
FileAnnouncement parseFileAnnouncement(const QByteArray &header);

class IncomingFile {
public:
    // inFolder() under the announced name made safe; NameRefused when no
    // safe name is left.
    static std::unique_ptr<IncomingFile> announced(const QString &folder,
                                                   const FileAnnouncement &file, TransferEnd *why,
                                                   QString *detail);
    // A file named by the sender, in `folder`: `name` is already safe
    // (safeReceivedName). A name that is taken gets " (1)", " (2)"... The
    // announced size, when known (>= 0), must fit the folder's free space.
    // Null with `why` set when the file cannot be started.
    static std::unique_ptr<IncomingFile> inFolder(const QString &folder, const QString &name,
                                                  qint64 announcedSize, TransferEnd *why,
                                                  QString *detail);
    // The file the user chose: replaced when it arrives whole.
    static std::unique_ptr<IncomingFile> atPath(const QString &path, TransferEnd *why,
                                                QString *detail);

    ~IncomingFile();

    bool write(QByteArrayView bytes);
    qint64 written() const { return m_written; }
    QString path() const { return m_finalPath; }
    QString partPath() const { return m_file.fileName(); }

    // Arrived whole: closed and renamed to its own name; `modified` set when valid.
    bool complete(const QDateTime &modified = {});
    // Did not finish: closed, left under .part.
    void keepPart();
    bool isOpen() const { return m_file.isOpen(); }

private:
    IncomingFile() = default;

    QFile m_file;
    QString m_finalPath;
    bool m_replace = false;
    qint64 m_written = 0;
};

// A receiver's file that did not finish: closed and kept under .part, its
// path added to `parts`.
void keepUnfinished(std::unique_ptr<IncomingFile> &file, QStringList &parts);

} // namespace transfer
