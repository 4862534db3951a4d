#pragma once

// Stamped lines of hex pairs as a piece of the receive store keeps them, so
// that a short frame costs little more than its bytes: records one behind the
// other, each a 16-bit header (12 bits of byte count, 4 of what the line
// begins with), for a stamped line the time as the change from the record's
// stamp before (a zigzag varint, one byte at a frame a few ms after the last),
// then the bytes. A record that begins a line shows
//
//   ["\n"] ["[HH:MM:SS.mmm] "] ["RX " | "TX "] "XX XX ... XX"
//
// and one that goes on with the line before (a long frame) " XX" a byte.
// Every kMarkEvery-th record is marked (byte, character, the stamp before
// it), so finding a position walks at most that many records.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

class ReceiveFrameRecords {
public:
    enum Flag : quint8 { NewLine = 1, Stamp = 2, Received = 4, Sent = 8 };
    struct Line {
        quint8 flags = 0; // a line begins: at least one flag
        qint32 msOfDay = 0;
    };
    static constexpr qsizetype kMaxChars = 65535;
    static constexpr int kMaxBytes = 4095;
    static constexpr int kMarkEvery = 16;

    ReceiveFrameRecords(QByteArray &bytes, QList<quint16> &marks, qint32 &length)
        : m_bytes(bytes)
        , m_marks(marks)
        , m_length(length) {}

    // A line of its own; how many of the bytes found room (the rest goes on
    // in the next piece).
    qsizetype appendLine(const Line &line, QByteArrayView data);
    // More bytes of the last line.
    qsizetype extendLine(QByteArrayView data);

    // Reading, over a piece's storage.
    static void copy(const QByteArray &bytes, const QList<quint16> &marks, qsizetype from,
                     qsizetype n, char16_t *out);
    // The '\n' before local (the last one), or at or after it (the first);
    // -1 when there is none.
    static qsizetype lastNewLineBefore(const QByteArray &bytes, const QList<quint16> &marks,
                                       qsizetype local);
    static qsizetype firstNewLineFrom(const QByteArray &bytes, const QList<quint16> &marks,
                                      qsizetype local);

    // When local begins a pair in a record's bytes: the end of the run of
    // pairs from there (through the records that go on with the line),
    // looked for no further than local + enough; -1 otherwise.
    static qsizetype hexRunEnd(const QByteArray &bytes, const QList<quint16> &marks,
                               qsizetype local, qsizetype enough);

    static qsizetype charsOf(quint8 flags, qsizetype count);

private:
    struct Record {
        qsizetype byte = 0;     // where its header is
        qsizetype data = 0;     // where its bytes are
        qsizetype charPos = 0;  // its first character in the piece
        qint64 stampBefore = 0; // the stamp of the stamped record before
        qint64 stamp = 0;       // its own (stampBefore when not stamped)
        int count = 0;
        quint8 flags = 0;
        int index = 0;
        qsizetype chars() const { return charsOf(flags, count); }
        qsizetype end() const { return data + count; }
    };
    static Record read(const QByteArray &bytes, qsizetype byte, qsizetype charPos,
                       qint64 stampBefore, int index);
    // The record holding character local (or the last one when local is
    // past the end), walked from the mark before it.
    static Record recordAt(const QByteArray &bytes, const QList<quint16> &marks, qsizetype local);
    static Record fromMark(const QByteArray &bytes, const QList<quint16> &marks, qsizetype k);
    Record last() const;
    qsizetype appendRecord(quint8 flags, qint32 msOfDay, QByteArrayView data);

    QByteArray &m_bytes;
    QList<quint16> &m_marks;
    qint32 &m_length;
};
