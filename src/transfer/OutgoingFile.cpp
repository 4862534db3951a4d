/*
 * Opens a file to send, reads it by offset and builds the header that announces it. Size and time
 * are taken once in open(), so header() and read() keep to the same length even if the file grows
 * meanwhile.
 */
#include "OutgoingFile.h"

#include <QFileInfo>

namespace transfer {

std::unique_ptr<OutgoingFile> OutgoingFile::open(const SendFile &file, QString *error) {
    std::unique_ptr<OutgoingFile> out(new OutgoingFile);
    out->m_file.setFileName(file.path);
    if (!out->m_file.open(QIODevice::ReadOnly)) {
        *error = out->m_file.errorString();
        return nullptr;
    }
    const QFileInfo info(file.path);
    out->m_name = file.announcedName.isEmpty() ? info.fileName().toUtf8() : file.announcedName;
    out->m_size = out->m_file.size();
    out->m_mtime = info.lastModified().toSecsSinceEpoch();
    return out;
}

QByteArray OutgoingFile::read(qint64 offset, qint64 count) {
    // Empty bytes at or past the end are no failure; a failed seek or a short read sets m_failed.
    if (offset >= m_size)
        return {};
    if (m_file.pos() != offset && !m_file.seek(offset)) {
        m_failed = true;
        return {};
    }
    QByteArray bytes = m_file.read(qMin(count, m_size - offset));
    if (bytes.size() < qMin(count, m_size - offset))
        m_failed = true;
    return bytes;
}

QByteArray OutgoingFile::header(const QByteArray &extra) const {
    QByteArray h = m_name;
    h += '\0';
    // Size in decimal, time and mode in octal: 1024 bytes and 64 seconds give "1024 100" before
    // the mode.
    h += QByteArray::number(m_size) + ' ' + QByteArray::number(m_mtime, 8) + ' ' +
         QByteArray::number(0100000 | m_mode, 8);
    h += extra;
    h += '\0';
    return h;
}

} // namespace transfer
