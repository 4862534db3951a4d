#pragma once

#include <QStringList>
#include <QTemporaryFile>

// Collects what the program writes to standard error while it lives; lines of
// others (Qt's own warnings) are passed on to the real stderr when it stops.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // Stops capturing; the lines that begin with "kelvora: ".
    QStringList programLines();
    // Everything written so far, others' lines included; capturing goes on.
    QByteArray text() const;

private:
    void stop();

    QTemporaryFile m_file;
    int m_saved = -1;
    QStringList m_lines;
};
