#pragma once

// One transfer, one way, as a state machine: fed what the line brought and
// the time, it gives the bytes to write. It never touches a port or a timer,
// so the same code runs over any byte pipe and in tests without one. Time is
// a count of milliseconds from any fixed start (a steady clock).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <utility>

namespace transfer {

enum class TransferState { Running, Succeeded, Failed, Cancelled };

// Why a transfer ended; the window words it.
enum class TransferEnd {
    None,
    Done,
    NoStart,         // the other side never began
    TooManyRetries,  // ten tries in a row went wrong, or the line fell silent
    CancelledHere,   // cancel()
    CancelledByPeer, // the other side's CAN CAN
    FileError,       // a file could not be read or written
    NameRefused,     // a received name that cannot be made safe
    NoSpace,         // the announced size is more than the folder's free space
    Oversize,        // the sender sent more than it announced
    ProtocolError,   // the other side broke the protocol
    SomeSkipped,     // a batch ended, but some files were refused
};

struct TransferProgress {
    QString fileName;       // the file now on the line
    qint64 bytesDone = 0;   // of this file
    qint64 bytesTotal = -1; // of this file; -1 when not known (XMODEM receive)
    int fileNumber = 0;     // 1 for the first file
    int retries = 0;        // of the whole session
};

class TransferSession {
public:
    virtual ~TransferSession() = default;
    TransferSession(const TransferSession &) = delete;
    TransferSession &operator=(const TransferSession &) = delete;

    virtual void start(qint64 now) = 0;
    virtual void receive(QByteArrayView bytes, qint64 now) = 0;
    // Time has passed; due at nextDeadline() at the latest.
    virtual void tick(qint64 now) = 0;
    qint64 nextDeadline() const { return m_deadline; }

    // What to write now. A streaming sender makes more as the line takes it:
    // about `budget` bytes, whole frames.
    QByteArray takeOutput(qsizetype budget = 64 * 1024);
    bool hasOutput() const { return !m_out.isEmpty() || wantsToProduce(); }

    // True once after the session voided what it gave before (a ZMODEM
    // restart): whoever carries the bytes drops what it still holds and what
    // the line still queues, where it can, so the restart comes next.
    bool takeDiscardRequest() { return std::exchange(m_discard, false); }

    // Ends the transfer from this side: the other side is told (CAN CAN), an
    // unfinished received file is kept as .part. Most sessions end at once;
    // one whose peer would miss CANs sent now ends once it told it (soon).
    void cancel();

    TransferState state() const { return m_state; }
    bool finished() const { return m_state != TransferState::Running; }
    TransferEnd end() const { return m_end; }
    QString detail() const { return m_detail; }
    const TransferProgress &progress() const { return m_progress; }
    // Files that arrived whole, where they were written (receivers), and the
    // unfinished ones kept under .part.
    QStringList completedFiles() const { return m_completed; }
    QStringList partFiles() const { return m_parts; }

    static constexpr int maxRetries = 10;
    static constexpr qint64 startTimeoutMs = 60'000;
    static constexpr qint64 replyTimeoutMs = 10'000;

protected:
    TransferSession() = default;

    void send(QByteArrayView bytes) { m_out.append(bytes); }
    // What was made but not yet taken is void (ZMODEM's restart at ZRPOS).
    void dropOutput() {
        m_out.clear();
        m_discard = true;
    }
    qsizetype outputSize() const { return m_out.size(); }
    void setDeadline(qint64 at) { m_deadline = at; }
    void finish(TransferState state, TransferEnd end, const QString &detail = {});
    void fail(TransferEnd end, const QString &detail = {});
    // Fails and tells the other side with CAN CAN.
    void abort(TransferEnd end, const QString &detail = {});
    // One more retry; false (and the transfer failed) past maxRetries in a row.
    bool retry();
    void resetErrors() { m_errorsInRow = 0; }
    // Counts CANs in a row across calls; true at `needed` of them.
    bool cancelSeen(QByteArrayView bytes, int needed);

    // cancel() on a running session: by default the CANs go out now and
    // the session ends.
    virtual void cancelHere();
    // What was made and not yet taken is left unsent, with no restart.
    void clearOutput() { m_out.clear(); }

    virtual bool wantsToProduce() const { return false; }
    virtual void produce(qsizetype /*budget*/) {}
    // The files are closed: received ones kept as .part.
    virtual void closeFiles() {}

    TransferProgress m_progress;
    QStringList m_completed;
    QStringList m_parts;

private:
    QByteArray m_out;
    TransferState m_state = TransferState::Running;
    TransferEnd m_end = TransferEnd::None;
    QString m_detail;
    qint64 m_deadline = 0;
    int m_errorsInRow = 0;
    int m_cansInRow = 0;
    bool m_discard = false;
};

// The line's cancel: CANs the other side cannot miss, then backspaces that
// take them off a terminal's screen if nobody was listening.
QByteArray cancelSequence();

} // namespace transfer
