/*
 * Opens the slave briefly by its path to read its current termios, without letting it become the
 * process's controlling terminal.
 */
#include "PtyLine.h"

#include <QFile>
#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

PtyLine ptyLine(const PtyPair &pty) {
    const int fd = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        qFatal("cannot open %s", qPrintable(pty.slavePath()));
    termios t{};
    ::tcgetattr(fd, &t);
    ::close(fd);
    return {::cfgetospeed(&t), (t.c_cflag & CSTOPB) != 0};
}
