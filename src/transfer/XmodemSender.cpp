/*
 * Sends files block by block, keeping one block on the line until the receiver answers it. The
 * receiver's 'C' or NAK starts sendNext(), which picks the header, data, EOT or batch end; an ACK
 * moves on, and a NAK repeats the bytes kept in m_last. Some sends are held in a Turnaround phase
 * and leave from tick(), as do the CANs of a local cancel. The offset advances only on an ACK, so
 * progress counts delivered bytes.
 */
#include "XmodemSender.h"

#include "transfer/XmodemBytes.h"

#include <algorithm>

namespace transfer {

XmodemSender::XmodemSender(XmodemVariant variant, QList<SendFile> files)
    : m_variant(variant)
    , m_files(std::move(files)) {
    // Only YMODEM sends a batch; the other variants keep the first file.
    if (m_variant != XmodemVariant::Ymodem && m_files.size() > 1)
        m_files = m_files.mid(0, 1);
}

void XmodemSender::start(qint64 now) {
    m_progress.fileNumber = 0;
    if (!openNextFile())
        return;
    m_phase = Phase::WaitStart;
    setDeadline(now + startTimeoutMs);
}

bool XmodemSender::openNextFile() {
    m_file.reset();
    m_headerSent = false;
    // Running out of files is no error: m_file stays null, which makes sendNext() close a YMODEM
    // batch.
    if (m_nextFile >= m_files.size())
        return true;
    QString error;
    m_file = OutgoingFile::open(m_files.at(m_nextFile), &error);
    if (!m_file) {
        abort(TransferEnd::FileError, m_files.at(m_nextFile).path + QStringLiteral(": ") + error);
        return false;
    }
    ++m_nextFile;
    m_progress.fileName = QString::fromUtf8(m_file->name());
    m_progress.bytesDone = 0;
    m_progress.bytesTotal = m_file->size();
    ++m_progress.fileNumber;
    m_offset = 0;
    m_number = 1;
    m_headerSent = false;
    return true;
}

void XmodemSender::receive(QByteArrayView bytes, qint64 now) {
    if (finished() || bytes.isEmpty())
        return;
    // Runs before the phase is looked at, so that CANs split over two reads are still counted
    // together.
    const bool peerCancels = cancelSeen(bytes, 2);
    if (m_phase == Phase::Cancelling) {
        cancelHeard(peerCancels, now);
        return;
    }
    m_lastHeard = now;
    if (peerCancels) {
        fail(TransferEnd::CancelledByPeer);
        return;
    }
    for (char c : bytes) {
        if (finished())
            return;
        switch (m_phase) {
        case Phase::WaitStart:
            if (c == xmodem::crcStart || c == xmodem::nak)
                startReplied(c, now);
            break;
        // Bytes that arrive during the pause, such as a repeated 'C', are dropped; otherwise they
        // would start the same send twice.
        case Phase::Turnaround:
        case Phase::Cancelling:
            break;
        case Phase::WaitBlockAck:
            if (c == xmodem::ack) {
                acked(now);
            } else if (c == xmodem::nak) {
                if (retry()) {
                    send(m_last);
                    setDeadline(now + replyTimeoutMs);
                }
            }
            break;
        case Phase::WaitEotAck:
            if (c == xmodem::ack) {
                resetErrors();
                // In YMODEM the receiver now asks for the next header with a new 'C', even when no
                // file is left and the header will be the empty one.
                m_phase = Phase::WaitStart;
                setDeadline(now + replyTimeoutMs);
                if (m_variant != XmodemVariant::Ymodem) {
                    m_file.reset();
                    finish(TransferState::Succeeded, TransferEnd::Done);
                    return;
                }
                if (!openNextFile())
                    return;
            } else if (c == xmodem::nak) {
                // A YMODEM receiver refuses the first EOT as a check: no error.
                if (m_eotNaks++ == 0 || retry())
                    sendAfterTurnaround(QByteArray(1, xmodem::eot), Phase::WaitEotAck, now);
            }
            break;
        }
    }
}

void XmodemSender::cancelHere() {
    // A second cancel() must not reset the count of CANs sent and so prolong the ending.
    if (m_phase == Phase::Cancelling)
        return;
    // A block not yet taken would only be answered, and the answer cleared.
    clearOutput();
    m_phase = Phase::Cancelling;
    m_cancelsSent = 0;
    // The wait runs from the last byte heard: after a recent reply the CANs are held back, while
    // after a long silence the deadline has passed and they go at the next tick. The session stays
    // running until then.
    setDeadline(m_lastHeard + turnaroundMs);
}

void XmodemSender::cancelHeard(bool peerCancels, qint64 now) {
    if (peerCancels) {
        finish(TransferState::Cancelled, TransferEnd::CancelledHere);
        return;
    }
    // An ACK, a NAK or a 'C': it still waits for a block, and clears its
    // input once more now.
    setDeadline(std::min(nextDeadline(), now + turnaroundMs));
}

void XmodemSender::startReplied(char c, qint64 now) {
    // The receiver's request chooses the check: 'C' for CRC, NAK for the byte sum.
    m_crc = c == xmodem::crcStart;
    m_everStarted = true;
    resetErrors();
    // Only the first block after a start request is delayed; sendAfterTurnaround() clears the
    // value, and later blocks follow their ACK directly.
    m_turnaround = turnaroundMs;
    sendNext(now);
}

void XmodemSender::acked(qint64 now) {
    resetErrors();
    if (m_block == Block::End) {
        m_file.reset();
        finish(TransferState::Succeeded, TransferEnd::Done);
        return;
    }
    if (m_block == Block::Header) {
        // After block 0 the receiver asks for the data with another 'C'.
        m_headerSent = true;
        m_phase = Phase::WaitStart;
        setDeadline(now + replyTimeoutMs);
        return;
    }
    // Adds the file bytes without the padding: a last block of 40 bytes advances by 40, not 128.
    m_offset += m_blockLen;
    m_progress.bytesDone = m_offset;
    ++m_number;
    sendNext(now);
}

void XmodemSender::sendNext(qint64 now) {
    if (m_variant == XmodemVariant::Ymodem && !m_headerSent) {
        if (!m_file) {
            // An empty name in block 0 ends the batch; its ACK finishes the session in acked().
            m_block = Block::End;
            sendBlock(0, QByteArray(), '\0', now);
            return;
        }
        m_block = Block::Header;
        sendBlock(0, m_file->header(), '\0', now);
        return;
    }
    // An empty file comes here at once and goes out as an EOT without data blocks.
    if (m_offset >= m_file->size()) {
        m_eotNaks = 0;
        sendAfterTurnaround(QByteArray(1, xmodem::eot), Phase::WaitEotAck, now);
        return;
    }
    // A 1024-byte block where it saves bytes; after a NAK start the receiver
    // may know only 128-byte checksum blocks.
    const qint64 left = m_file->size() - m_offset;
    // At 896 bytes seven small blocks cost 7 x 133 = 931 bytes on the line, less than the 1029 of
    // a large one. From 897 an eighth would be needed, 1064 in all, and the large block wins.
    const bool big = m_variant != XmodemVariant::Xmodem && m_crc && left > 896;
    m_blockLen = qMin<qint64>(left, big ? 1024 : 128);
    QByteArray payload = m_file->read(m_offset, m_blockLen);
    // Checked before sending, since a short read would be padded and pass for file data.
    if (m_file->failed()) {
        abort(TransferEnd::FileError, QString::fromUtf8(m_file->name()));
        return;
    }
    m_block = Block::Data;
    sendBlock(m_number, payload, xmodem::sub, now);
}

void XmodemSender::sendBlock(quint8 number, QByteArray payload, char pad, qint64 now) {
    // The payload picks the block size: 40 bytes are padded to 128, 900 to 1024, and the empty
    // payload of the batch end becomes 128 NULs.
    const qsizetype size = payload.size() > 128 ? 1024 : 128;
    payload.append(size - payload.size(), pad);
    m_last = xmodem::block(number, payload, m_crc);
    if (m_turnaround > 0) {
        sendAfterTurnaround(m_last, Phase::WaitBlockAck, now, m_turnaround);
        return;
    }
    send(m_last);
    m_phase = Phase::WaitBlockAck;
    setDeadline(now + replyTimeoutMs);
}

void XmodemSender::sendAfterTurnaround(const QByteArray &bytes, Phase next, qint64 now,
                                       qint64 pause) {
    // The bytes are only stored here; tick() sends them when the pause is over and then enters
    // `next`. They stay in m_last for a repeat.
    m_turnaround = 0;
    m_last = bytes;
    m_afterTurnaround = next;
    m_phase = Phase::Turnaround;
    setDeadline(now + pause);
}

// True when all file data has been acknowledged and only the closing reply is missing; tick()
// takes silence then as success. A YMODEM EOT does not count, as the batch still has to be closed.
bool XmodemSender::finalStep() const {
    if (m_variant == XmodemVariant::Ymodem)
        return m_block == Block::End && m_phase == Phase::WaitBlockAck;
    return m_phase == Phase::WaitEotAck;
}

void XmodemSender::tick(qint64 now) {
    if (finished() || now < nextDeadline())
        return;
    // Applies to the first request only. A later silence in WaitStart is counted as a retry below.
    if (m_phase == Phase::WaitStart && !m_everStarted) {
        abort(TransferEnd::NoStart);
        return;
    }
    if (m_phase == Phase::Cancelling) {
        // The last sequence gets its own waiting time too, so the receiver can still answer before
        // the session ends.
        if (m_cancelsSent == cancelTimes) {
            finish(TransferState::Cancelled, TransferEnd::CancelledHere);
            return;
        }
        send(cancelSequence());
        ++m_cancelsSent;
        setDeadline(now + cancelRepeatMs);
        return;
    }
    if (m_phase == Phase::Turnaround) {
        send(m_last);
        m_phase = m_afterTurnaround;
        // The phase is set first because finalStep() reads it.
        setDeadline(now + (finalStep() ? finalReplyMs : replyTimeoutMs));
        return;
    }
    if (finalStep()) {
        m_file.reset();
        finish(TransferState::Succeeded, TransferEnd::Done);
        return;
    }
    if (!retry())
        return;
    // In WaitStart it is the receiver's turn to ask, so the wait is renewed and nothing is sent.
    if (m_phase == Phase::WaitBlockAck || m_phase == Phase::WaitEotAck)
        send(m_last);
    setDeadline(now + replyTimeoutMs);
}

} // namespace transfer
