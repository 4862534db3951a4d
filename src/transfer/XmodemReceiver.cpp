/*
 * Receives blocks as a state machine fed one byte at a time: a start byte opens a block, the
 * gathered block is checked as a whole, and the reply steers the sender. Replies are queued in the
 * session's output, and each phase sets a deadline that tick() acts on. A damaged block is not
 * refused at once; it passes through a quiet phase, and tick() then sends the NAK. In YMODEM the
 * round of header, data and EOT repeats for each file until an empty header ends the batch.
 */
#include "XmodemReceiver.h"

#include "core/Crc.h"
#include "transfer/ReceivedName.h"
#include "transfer/XmodemBytes.h"

#include <QList>

namespace transfer {

// YMODEM uses CRC blocks whatever `checksumOnly` says.
XmodemReceiver::XmodemReceiver(Mode mode, QString target, bool checksumOnly)
    : m_mode(mode)
    , m_target(std::move(target))
    , m_crc(!checksumOnly || mode == Mode::Ymodem) {}

void XmodemReceiver::start(qint64 now) {
    m_wantHeader = m_mode == Mode::Ymodem;
    // YMODEM numbers its header block 0 and its data from 1; XMODEM has no header and begins at 1.
    m_expected = m_wantHeader ? 0 : 1;
    if (m_mode == Mode::Xmodem) {
        TransferEnd why = TransferEnd::None;
        QString detail;
        m_file = IncomingFile::atPath(m_target, &why, &detail);
        if (!m_file) {
            abort(why, detail);
            return;
        }
        m_progress.fileName = m_target;
        m_progress.fileNumber = 1;
    }
    askToStart(now);
}

void XmodemReceiver::reply(char c) {
    send(QByteArrayView(&c, 1));
}

void XmodemReceiver::askToStart(qint64 now) {
    m_phase = Phase::Starting;
    // The 'C' goes out at about 0, 3 and 6 seconds; the fourth request, at 9 seconds, is a NAK.
    // The change also sets the block length that receive() waits for.
    if (m_mode == Mode::Xmodem && m_crc && m_startTries >= 3 && m_expected == 1)
        m_crc = false; // a sender that knows only checksums ignores 'C'
    reply(m_crc ? xmodem::crcStart : xmodem::nak);
    ++m_startTries;
    setDeadline(now + startRepeatMs);
}

void XmodemReceiver::receive(QByteArrayView bytes, qint64 now) {
    for (char c : bytes) {
        if (finished())
            return;
        // Inside a block a CAN is data; eight in a row are the sender's cancel.
        m_canInRow = c == xmodem::can ? m_canInRow + 1 : 0;
        // Checked ahead of the phases, so this cancel works inside a block and during a purge as
        // well.
        if (m_canInRow >= 8) {
            fail(TransferEnd::CancelledByPeer);
            return;
        }
        switch (m_phase) {
        case Phase::Starting:
        case Phase::BlockStart:
            if (c == xmodem::soh || c == xmodem::stx) {
                m_blockSize = c == xmodem::stx ? 1024 : 128;
                m_block.clear();
                m_phase = Phase::InBlock;
                setDeadline(now + byteTimeoutMs);
            } else if (c == xmodem::eot) {
                eotArrived(now);
            } else if (c == xmodem::can) {
                // Between blocks two CANs are enough. A single one is ignored and does not start a
                // purge, so the second can still be seen here.
                if (m_canInRow >= 2)
                    fail(TransferEnd::CancelledByPeer);
            } else if (m_phase == Phase::BlockStart) {
                // Noise, or the rest of a block whose start was lost.
                m_phase = Phase::Purge;
                setDeadline(now + purgeQuietMs);
            }
            break;
        case Phase::InBlock:
            m_block += c;
            // The start byte is not stored: a 128-byte block is complete at 132 bytes with a CRC
            // (2 + 128 + 2) and at 131 with a checksum. Until then each byte renews the one-second
            // limit.
            if (m_block.size() == 2 + m_blockSize + (m_crc ? 2 : 1))
                blockArrived(now);
            else
                setDeadline(now + byteTimeoutMs);
            break;
        case Phase::Purge:
            // Each dropped byte restarts the quiet time. A NAK sent while the sender is still in
            // its block could be missed, or the block's remainder be taken for a new start.
            setDeadline(now + purgeQuietMs);
            break;
        }
    }
}

void XmodemReceiver::blockArrived(qint64 now) {
    const quint8 number = quint8(m_block[0]);
    const bool numberOk = quint8(m_block[1]) == quint8(~number);
    const QByteArray payload = m_block.mid(2, m_blockSize);
    bool checkOk;
    if (m_crc) {
        // The casts keep bytes from 0x80 up from being sign-extended where char is signed; 0x12
        // and 0x34 give 0x1234.
        const quint16 want =
            quint16((quint8(m_block[2 + m_blockSize]) << 8) | quint8(m_block[3 + m_blockSize]));
        checkOk = crc16Xmodem().compute(payload) == want;
    } else {
        quint8 sum = 0;
        for (char ch : payload)
            sum = quint8(sum + quint8(ch));
        checkOk = sum == quint8(m_block[2 + m_blockSize]);
    }
    // Neither the number nor the data can be relied on now, so the block changes nothing but the
    // phase; the error is counted when the NAK goes out.
    if (!numberOk || !checkOk) {
        m_phase = Phase::Purge;
        setDeadline(now + purgeQuietMs);
        return;
    }
    // An answer came, so the next start request gets its full minute again.
    m_startTries = 0;
    // m_expected wraps at 256, so block 255 is the repeat when 0 is due. While a header is due
    // there is no earlier block in this numbering, and 255 is therefore excluded.
    if (number == quint8(m_expected - 1) && !(m_wantHeader && number == 0xFF)) {
        // Our ACK was lost: the sender repeats the block we have.
        reply(xmodem::ack);
        // For a repeated header the lost reply also held the 'C' that asks for the data, and the
        // sender waits for both.
        if (m_mode == Mode::Ymodem && number == 0)
            reply(xmodem::crcStart);
        m_phase = Phase::BlockStart;
        setDeadline(now + replyTimeoutMs);
        return;
    }
    // A sound block that is neither the due one nor the one before means the two sides lost step;
    // a NAK would only bring the same block again.
    if (number != m_expected) {
        abort(TransferEnd::ProtocolError,
              QStringLiteral("block %1 where %2 was due").arg(number).arg(m_expected));
        return;
    }
    resetErrors();
    if (m_wantHeader) {
        if (!fileHeader(payload))
            return;
        // Queued even when fileHeader() has just ended the batch: finishing does not clear the
        // output, and the sender waits for this ACK.
        reply(xmodem::ack);
        if (finished())
            return; // the empty block 0: the batch is over
        m_wantHeader = false;
        m_expected = 1;
        reply(xmodem::crcStart);
    } else {
        if (!fileData(payload))
            return;
        // Follows the write, so a block that could not be stored is never acknowledged.
        reply(xmodem::ack);
        ++m_expected;
    }
    // Data after an EOT shows that the EOT was noise, so the next one must be confirmed afresh.
    m_sawEot = false;
    m_phase = Phase::BlockStart;
    setDeadline(now + replyTimeoutMs);
}

bool XmodemReceiver::fileHeader(const QByteArray &payload) {
    const FileAnnouncement announced = parseFileAnnouncement(payload);
    if (announced.name.isEmpty()) {
        finish(m_parts.isEmpty() ? TransferState::Succeeded : TransferState::Failed,
               TransferEnd::Done);
        return true;
    }
    m_size = announced.size;
    m_modified = announced.modified;
    TransferEnd why = TransferEnd::None;
    QString detail;
    m_file = IncomingFile::announced(m_target, announced, &why, &detail);
    if (!m_file) {
        abort(why, detail);
        return false;
    }
    ++m_progress.fileNumber;
    m_progress.fileName = m_file->path();
    m_progress.bytesDone = 0;
    m_progress.bytesTotal = m_size;
    return true;
}

bool XmodemReceiver::fileData(const QByteArray &payload) {
    qsizetype take = payload.size();
    bool over = false;
    // Cuts the padding off: with 1000 bytes announced and 896 written, a 128-byte block adds only
    // 104. One more block finds nothing left and aborts as oversize. A size of -1, as in XMODEM,
    // keeps whole blocks.
    if (m_size >= 0) {
        const qint64 left = m_size - m_file->written();
        if (left <= 0)
            over = true; // a whole block past the announced size
        take = qsizetype(qMin<qint64>(take, qMax<qint64>(left, 0)));
    }
    if (!m_file->write(QByteArrayView(payload).first(take))) {
        abort(TransferEnd::FileError, m_file->partPath());
        return false;
    }
    m_progress.bytesDone = m_file->written();
    if (over) {
        abort(TransferEnd::Oversize, m_file->partPath());
        return false;
    }
    return true;
}

void XmodemReceiver::eotArrived(qint64 now) {
    if (!m_file || m_wantHeader) {
        reply(xmodem::nak);
        m_phase = Phase::BlockStart;
        setDeadline(now + replyTimeoutMs);
        return;
    }
    // The first EOT gets a NAK and sets the flag; the second completes the file. XMODEM accepts
    // the first.
    if (m_mode == Mode::Ymodem && !m_sawEot) {
        // The check YMODEM makes: an EOT that is line noise is not repeated.
        m_sawEot = true;
        reply(xmodem::nak);
        m_phase = Phase::BlockStart;
        setDeadline(now + replyTimeoutMs);
        return;
    }
    reply(xmodem::ack);
    if (m_size >= 0 && m_file->written() < m_size) {
        fail(TransferEnd::ProtocolError, m_file->partPath());
        return;
    }
    if (!m_file->complete(m_modified)) {
        abort(TransferEnd::FileError, m_file->path());
        return;
    }
    m_completed << m_file->path();
    // Must come before finish(), which calls closeFiles(): the completed file must not be handled
    // there as an unfinished one.
    m_file.reset();
    if (m_mode == Mode::Xmodem) {
        finish(TransferState::Succeeded, TransferEnd::Done);
        return;
    }
    m_wantHeader = true;
    m_expected = 0;
    m_sawEot = false;
    askToStart(now);
}

// Shared by silence, a stalled block and the end of a purge. A partly gathered block is given up
// here; the next start byte clears its buffer.
void XmodemReceiver::nakAndWait(qint64 now) {
    if (!retry())
        return;
    reply(xmodem::nak);
    m_phase = Phase::BlockStart;
    setDeadline(now + replyTimeoutMs);
}

void XmodemReceiver::tick(qint64 now) {
    if (finished() || now < nextDeadline())
        return;
    switch (m_phase) {
    case Phase::Starting:
        // Twenty requests of 3000 ms make the 60000 ms after which the sender counts as absent.
        if (m_startTries * startRepeatMs >= startTimeoutMs) {
            abort(TransferEnd::NoStart);
            return;
        }
        askToStart(now);
        break;
    case Phase::BlockStart:
    case Phase::InBlock:
    case Phase::Purge:
        nakAndWait(now);
        break;
    }
}

void XmodemReceiver::closeFiles() {
    keepUnfinished(m_file, m_parts);
}

} // namespace transfer
