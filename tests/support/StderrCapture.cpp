/*
 * Points descriptor 2 at a temporary file and sorts the captured lines when capture ends. m_saved
 * keeps the real stderr meanwhile; stop() sets it to -1, so later calls do nothing.
 */
#include "StderrCapture.h"

#include <QtGlobal>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

StderrCapture::StderrCapture() {
    if (!m_file.open())
        qFatal("StderrCapture: no temporary file");
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(m_file.handle(), STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    stop();
}

void StderrCapture::stop() {
    if (m_saved < 0)
        return;
    // Flushed before the switch, so text still buffered lands in the file and gets sorted too.
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    m_saved = -1;
    m_file.seek(0);
    const QString text = QString::fromUtf8(m_file.readAll());
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u"kelvora: "_s))
            m_lines.append(line);
        else
            std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    }
}

// pread() leaves the file offset alone. Descriptor 2 shares that offset, so seeking here would
// misplace output captured later.
QByteArray StderrCapture::text() const {
    if (m_saved >= 0)
        std::fflush(stderr);
    QByteArray all;
    char buf[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(m_file.handle(), buf, sizeof buf, at);
        if (n <= 0)
            break;
        all.append(buf, n);
        at += n;
    }
    return all;
}

QStringList StderrCapture::programLines() {
    stop();
    return m_lines;
}
