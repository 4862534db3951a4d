#include "transmit/FileSender.h"

#include "comm/SerialControl.h"
#include "transmit/SendFileOpen.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// While the output buffer is full or a line drains: often enough that a fast
// line never runs dry, rarely enough to cost nothing on a slow one.
constexpr int kPollMs = 1;
// Pieces handed over in one turn of the event loop, at most.
constexpr int kPiecesPerTurn = 16;
// The stretch over which the line's pace is measured.
constexpr qint64 kRateWindowMs = 20;

} // namespace

FileSender::FileSender(SerialControl &comm, QObject *parent)
    : QObject(parent)
    , m_comm(comm) {
    m_pump.setSingleShot(true);
    m_pump.setTimerType(Qt::PreciseTimer);
    connect(&m_pump, &QTimer::timeout, this, &FileSender::pump);
    connect(&m_comm, &SerialControl::portEvent, this, &FileSender::onPortEvent);
}

bool FileSender::start(const QString &path, std::optional<int> lineDelayMs,
                       SendFileRefusal *refusal) {
    if (isSending()) {
        *refusal = {SendFileRefusal::Reason::AnotherFile, {}};
        return false;
    }
    if (!m_comm.PortOpen()) {
        *refusal = {SendFileRefusal::Reason::PortNotOpen, {}};
        return false;
    }
    m_file.close();
    if (!openFileToSend(m_file, path, refusal))
        return false;
    m_path = path;
    m_total = m_file.size();
    m_handed = 0;
    m_read = 0;
    m_piece.clear();
    m_pieceAt = 0;
    m_atEnd = false;
    m_endOutcome = Outcome::Done;
    m_lineDelayMs = lineDelayMs ? std::optional<int>(std::max(0, *lineDelayMs)) : std::nullopt;
    m_phase = Phase::Writing;
    m_rate = -1;
    m_rateAt = 0;
    m_rateSent = 0;
    m_clock.start();
    m_sinceProgress.start();
    waitFor(0);
    return true;
}

qint64 FileSender::sent() const {
    // What the control still holds has not gone yet.
    return std::max<qint64>(0, m_handed - (m_comm.PortOpen() ? m_comm.OutBufferCount() : 0));
}

void FileSender::waitFor(int ms) {
    m_pump.start(ms);
}

void FileSender::pump() {
    switch (m_phase) {
    case Phase::Idle:
    case Phase::Telling:
        return;
    case Phase::Draining:
    case Phase::Finishing:
        if (m_comm.OutBufferCount() > 0) {
            tellProgress(false);
            waitFor(kPollMs);
            return;
        }
        if (m_phase == Phase::Finishing) {
            end(m_endOutcome);
            return;
        }
        m_phase = Phase::Pausing;
        waitFor(m_lineDelayMs.value_or(0));
        return;
    case Phase::Pausing:
        m_phase = Phase::Writing;
        break;
    case Phase::Writing:
        break;
    }
    for (int i = 0; i < kPiecesPerTurn; ++i) {
        if (!writeSome())
            return;
    }
    tellProgress(false);
    waitFor(0);
}

qint64 FileSender::allowance() {
    // The line's pace over the last stretch; what it takes in a tenth of a
    // second may wait in the buffer, so a cancel is over that soon after.
    const qint64 now = m_clock.elapsed();
    const qint64 gone = sent();
    if (now - m_rateAt >= kRateWindowMs) {
        const double rate = double(gone - m_rateSent) / double(now - m_rateAt); // bytes/ms
        m_rate = m_rate < 0 ? rate : (m_rate + rate) / 2;
        m_rateAt = now;
        m_rateSent = gone;
    }
    const double ahead = m_rate < 0 ? 0 : m_rate * kAheadMs;
    return std::clamp(qint64(ahead), kLeastAhead, kOutputBound);
}

bool FileSender::readPiece() {
    m_pieceAt = 0;
    if (m_read == m_total) {
        // A byte beyond the size at the start: it grew meanwhile.
        m_piece.clear();
        if (!m_file.read(1).isEmpty())
            m_endOutcome = Outcome::FileGrew;
        m_atEnd = true;
        return true;
    }
    m_piece = m_file.read(std::min(kPiece, m_total - m_read));
    if (m_piece.isEmpty()) {
        if (m_file.error() != QFileDevice::NoError) {
            end(Outcome::ReadFailed, m_file.errorString());
            return false;
        }
        // The end came early: the file was cut short.
        m_endOutcome = Outcome::FileShrank;
        m_atEnd = true;
    }
    m_read += m_piece.size();
    return true;
}

bool FileSender::writeSome() {
    if (m_pieceAt >= m_piece.size()) {
        if (!readPiece())
            return false;
        if (m_atEnd) {
            m_file.close();
            m_phase = Phase::Finishing;
            waitFor(0);
            return false;
        }
    }
    qsizetype count = m_piece.size() - m_pieceAt;
    bool lineEnds = false;
    if (m_lineDelayMs) {
        const qsizetype lf = m_piece.indexOf('\n', m_pieceAt);
        if (lf >= 0) {
            count = lf + 1 - m_pieceAt;
            lineEnds = true;
        }
    }
    const qint64 room = allowance() - m_comm.OutBufferCount();
    if (room <= 0) {
        tellProgress(false);
        waitFor(kPollMs);
        return false;
    }
    if (count > room) {
        count = qsizetype(room);
        lineEnds = false;
    }
    try {
        m_comm.setOutput(
            m_pieceAt == 0 && count == m_piece.size() ? m_piece : m_piece.sliced(m_pieceAt, count));
    } catch (const CommError &error) {
        // A closed or lost port has told its own event already.
        if (isSending())
            end(Outcome::WriteFailed, error.detail);
        return false;
    }
    m_handed += count;
    m_pieceAt += count;
    if (lineEnds) {
        m_phase = Phase::Draining;
        tellProgress(false);
        waitFor(0);
        return false;
    }
    return true;
}

void FileSender::onPortEvent(const CommPortEvent &event) {
    if (!isSending() || m_phase == Phase::Telling)
        return;
    end(event.kind == CommPortEvent::Kind::Lost ? Outcome::PortLost : Outcome::PortClosed);
}

void FileSender::cancel() {
    if (isSending() && m_phase != Phase::Telling)
        end(Outcome::Cancelled);
}

void FileSender::end(Outcome outcome, const QString &detail) {
    const bool portGoes = outcome == Outcome::PortClosed || outcome == Outcome::PortLost;
    // A cancel leaves what is in the buffer to go, a tenth of a second of the
    // line; a closed or lost port drops it, right after telling us.
    const qint64 gone = portGoes ? sent() : m_handed;
    m_pump.stop();
    m_file.close();
    m_piece.clear();
    m_pieceAt = 0;
    if (outcome != Outcome::PortClosed) {
        tell(outcome, gone, detail);
        return;
    }
    // A lost line has closed already; a closing one is still open. Told once
    // the close is over: a message box opened from inside it would run the
    // event loop with the line open, and the line would go on writing what
    // was counted as dropped.
    m_phase = Phase::Telling;
    QMetaObject::invokeMethod(
        this, [this, outcome, gone, detail] { tell(outcome, gone, detail); }, Qt::QueuedConnection);
}

void FileSender::tell(Outcome outcome, qint64 gone, const QString &detail) {
    m_phase = Phase::Idle;
    Q_EMIT progress(gone, m_total);
    Q_EMIT finished(outcome, gone, m_total, detail);
}

void FileSender::tellProgress(bool force) {
    if (!force && m_sinceProgress.elapsed() < kProgressEveryMs)
        return;
    m_sinceProgress.start();
    Q_EMIT progress(sent(), m_total);
}
