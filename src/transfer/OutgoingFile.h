#pragma once

// A file to send: opened for reading, with what the protocols announce of it
// (name, size, modification time, mode).

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <memory>

namespace transfer {

struct SendFile {
    QString path;
    QByteArray announcedName; // empty: the file's own name
};

class OutgoingFile {
public:
    // Null when the file cannot be opened; `error` says why.
    static std::unique_ptr<OutgoingFile> open(const SendFile &file, QString *error);

    QByteArray name() const { return m_name; }
    qint64 size() const { return m_size; }
    // Reads up to `count` bytes at `offset`; fewer at the end.
    QByteArray read(qint64 offset, qint64 count);
    bool failed() const { return m_failed; }

    // "name\0size mtime mode": YMODEM's block 0 and ZMODEM's ZFILE data
    // (decimal size, octal seconds since 1970 and mode), followed by
    // `extra` (ZMODEM's files and bytes left).
    QByteArray header(const QByteArray &extra = {}) const;

private:
    QFile m_file;
    QByteArray m_name;
    qint64 m_size = 0;
    qint64 m_mtime = 0;
    uint m_mode = 0644;
    bool m_failed = false;
};

} // namespace transfer
