#pragma once

// Reads a log capture back, line by line, the way a script of a user would:
// a regular expression per kind of line. A line that fits neither is an error.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

struct CaptureLogLine {
    QDateTime local; // with its UTC offset
    qint64 sinceStartMs = 0;
    QString direction; // "RX", "RX+", "TX", "TX+", "--"
    QByteArray bytes;  // data lines
    QString rendering; // data lines: the text column
    QString event;     // "--" lines: START, OPEN, ...
    QString eventText; // and what follows it
};

struct CaptureLog {
    QList<CaptureLogLine> lines;
    QString error; // empty when every line parsed: which line did not, and why

    // The data lines' frames: a line without '+' starts one.
    QList<QByteArray> frames(const QString &direction) const;
    QList<CaptureLogLine> events() const;
    QByteArray bytes(const QString &direction) const;
};

CaptureLog parseCaptureLog(const QByteArray &text);
