#pragma once

// Sends a file's bytes exactly, in order, through the serial control's normal
// output (so the taps see them), read in pieces and paced by the bound on
// unsent output: a file of any size costs a piece and the bound. Of the bound
// it fills only what the line takes in a tenth of a second, so that a cancel
// on a slow line is over as soon. Optionally
// line by line: after each line (up to and including LF) has left, a pause.
//
// The send ends by itself when every byte has left, or stops at once on
// cancel, on the port closing, switching or going away, or on a read or write
// failure; finished() tells how much had gone by then. A file is sent as long
// as it was when the send began: one cut short ends the send early, and what
// is added meanwhile is not sent; either is told.

#include "transmit/SendFileRefusal.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class SerialControl;
struct CommPortEvent;

class FileSender : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Done,
        Cancelled,
        PortClosed,
        PortLost,
        ReadFailed,
        WriteFailed,
        FileShrank, // ended before its size at the start
        FileGrew,   // longer than at the start: sent up to that size
    };

    explicit FileSender(SerialControl &comm, QObject *parent = nullptr);

    // lineDelayMs: line by line with that pause after each line; nullopt: as
    // fast as the line takes it. False, with the reason, when it cannot begin
    // (no port open, a file that cannot be sent); nothing is written then.
    bool start(const QString &path, std::optional<int> lineDelayMs, SendFileRefusal *refusal);
    void cancel();

    // Also while the end of a send is still to be told.
    bool isSending() const { return m_phase != Phase::Idle; }
    // Bytes that have left the program's output buffer.
    qint64 sent() const;
    qint64 total() const { return m_total; }
    QString path() const { return m_path; }
    qint64 elapsedMs() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }

    // The most read from the file at once.
    static constexpr qint64 kPiece = 64 * 1024;
    // How often progress is told at most.
    static constexpr int kProgressEveryMs = 100;
    // The file's bytes waiting in the output buffer: what the line takes in
    // kAheadMs, at least kLeastAhead, at most the bound on unsent output.
    static constexpr qint64 kAheadMs = 100;
    static constexpr qint64 kLeastAhead = 1024;

Q_SIGNALS:
    void progress(qint64 sent, qint64 total);
    // detail: the system's words for a read or write failure.
    void finished(FileSender::Outcome outcome, qint64 sent, qint64 total, const QString &detail);

private:
    enum class Phase { Idle, Writing, Draining, Pausing, Finishing, Telling };

    void pump();
    // Writes what fits; false when the send ended or must wait.
    bool writeSome();
    bool readPiece();
    qint64 allowance();
    void waitFor(int ms);
    void onPortEvent(const CommPortEvent &event);
    void end(Outcome outcome, const QString &detail = {});
    void tell(Outcome outcome, qint64 gone, const QString &detail);
    void tellProgress(bool force);

    SerialControl &m_comm;
    QFile m_file;
    QString m_path;
    qint64 m_total = 0;
    qint64 m_handed = 0; // bytes given to the serial control
    qint64 m_read = 0;   // bytes read from the file
    QByteArray m_piece;  // read, from m_pieceAt on not yet handed over
    qsizetype m_pieceAt = 0;
    bool m_atEnd = false;
    Outcome m_endOutcome = Outcome::Done; // once every byte read has gone
    std::optional<int> m_lineDelayMs;
    Phase m_phase = Phase::Idle;
    QTimer m_pump;
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceProgress;
    // The line's pace: bytes a millisecond, -1 before the first measure.
    double m_rate = -1;
    qint64 m_rateAt = 0;
    qint64 m_rateSent = 0;
};
