/*
 * Keeps what the protocol sessions share: the output buffer, the result, the error count and the
 * count of CANs. Protocol code appends bytes and the owner takes them. Every ending passes through
 * finish(), which accepts the first result, ignores later ones and closes the files.
 */
#include "TransferSession.h"

namespace transfer {

QByteArray cancelSequence() {
    return QByteArray(10, '\x18') + QByteArray(10, '\x08');
}

QByteArray TransferSession::takeOutput(qsizetype budget) {
    // Only a running session makes more, but bytes already queued are handed out after the end
    // too, so a last ACK or the CANs still leave.
    if (m_state == TransferState::Running && m_out.size() < budget && wantsToProduce())
        produce(budget - m_out.size());
    QByteArray out;
    out.swap(m_out);
    return out;
}

void TransferSession::cancel() {
    if (!finished())
        cancelHere();
}

void TransferSession::cancelHere() {
    m_out.append(cancelSequence());
    finish(TransferState::Cancelled, TransferEnd::CancelledHere);
}

void TransferSession::finish(TransferState state, TransferEnd end, const QString &detail) {
    if (finished())
        return;
    m_state = state;
    m_end = end;
    m_detail = detail;
    closeFiles();
}

void TransferSession::fail(TransferEnd end, const QString &detail) {
    finish(end == TransferEnd::CancelledByPeer ? TransferState::Cancelled : TransferState::Failed,
           end, detail);
}

void TransferSession::abort(TransferEnd end, const QString &detail) {
    if (finished())
        return;
    m_out.append(cancelSequence());
    fail(end, detail);
}

bool TransferSession::retry() {
    ++m_progress.retries;
    // The count runs until resetErrors(): ten errors in a row are borne, the eleventh aborts.
    if (++m_errorsInRow > maxRetries) {
        abort(TransferEnd::TooManyRetries);
        return false;
    }
    return true;
}

bool TransferSession::cancelSeen(QByteArrayView bytes, int needed) {
    for (char c : bytes) {
        // The count outlives the call, so a CAN ending one read and a CAN opening the next make
        // two.
        m_cansInRow = c == '\x18' ? m_cansInRow + 1 : 0;
        if (m_cansInRow >= needed)
            return true;
    }
    return false;
}

} // namespace transfer
