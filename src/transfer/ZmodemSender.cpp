#include "ZmodemSender.h"

#include <QFileInfo>

namespace transfer {

using namespace zmodem;

ZmodemSender::ZmodemSender(QList<SendFile> files, ZmodemSendOptions options)
    : m_files(std::move(files))
    , m_options(options)
    , m_escaper(options.escapeControl) {}

void ZmodemSender::start(qint64 now) {
    m_started = now;
    for (const SendFile &f : m_files)
        m_bytesLeft += QFileInfo(f.path).size();
    // "rz\r" starts the receiver on a shell that waits at the other end.
    send("rz\r");
    send(hexHeader(Header::at(ZRQINIT, 0)));
    m_phase = Phase::WaitInit;
    setDeadline(now + initRepeatMs);
}

void ZmodemSender::sendBinary(const Header &h) {
    send(binaryHeader(h, m_crc32, m_escaper));
}

void ZmodemSender::receive(QByteArrayView bytes, qint64 now) {
    qsizetype pos = 0;
    while (!finished() && pos < bytes.size()) {
        switch (m_reader.next(bytes, pos)) {
        case Reader::Event::Header:
            headerArrived(m_reader.header(), now);
            break;
        case Reader::Event::Cancel:
            fail(TransferEnd::CancelledByPeer);
            break;
        // Only a ZSINIT or ZCOMMAND carries data to a sender: none expected.
        case Reader::Event::Data:
        case Reader::Event::None:
        case Reader::Event::BadHeader:
        case Reader::Event::BadData:
            break;
        }
    }
}

void ZmodemSender::headerArrived(const Header &h, qint64 now) {
    if (h.type == ZCAN || h.type == ZABORT) {
        fail(TransferEnd::CancelledByPeer);
        return;
    }
    if (h.type == ZFERR) {
        abort(TransferEnd::FileError, m_progress.fileName);
        return;
    }
    switch (m_phase) {
    case Phase::WaitInit:
        if (h.type == ZRINIT) {
            m_window = h.bytes[0] | (h.bytes[1] << 8);
            const quint8 can = h.zf0();
            m_crc32 = m_options.allowCrc32 && (can & CANFC32);
            if (can & ESCCTL)
                m_escaper.setEscapeControl(true);
            // A receiver that cannot take data while it writes is given a window.
            if (!(can & CANOVIO) || !(can & CANFDX))
                m_window = m_window ? m_window : quint32(m_options.subpacket);
            resetErrors();
            nextFile(now);
        } else if (h.type == ZCHALLENGE) {
            send(hexHeader(Header::at(ZACK, h.position())));
        }
        break;
    case Phase::WaitFileReply:
        if (h.type == ZRPOS) {
            resetErrors();
            startData(h.position(), now, m_window);
        } else if (h.type == ZSKIP) {
            resetErrors();
            nextFile(now);
        } else if (h.type == ZNAK) {
            if (retry())
                sendFileHeader(now);
        }
        // A ZRINIT here answers an earlier ZRQINIT; a lost ZFILE is sent
        // again at the timeout.
        break;
    case Phase::Restart:
    case Phase::Streaming:
    case Phase::WaitAck:
    case Phase::WaitEofReply:
        if (h.type == ZRPOS) {
            restartAt(h.position(), now);
        } else if (h.type == ZACK && m_phase == Phase::WaitAck &&
                   qint64(h.position()) == m_position) {
            // An earlier frame's ZACK names another position: this one's follows.
            resetErrors();
            startData(quint32(m_position), now, m_window);
        } else if (h.type == ZSKIP) {
            nextFile(now);
        } else if (h.type == ZRINIT && m_phase == Phase::WaitEofReply) {
            resetErrors();
            m_progress.bytesDone = m_position;
            m_completed << m_files.at(m_nextFile - 1).path;
            nextFile(now);
        }
        break;
    case Phase::WaitFin:
        if (h.type == ZFIN) {
            send("OO");
            finish(TransferState::Succeeded, TransferEnd::Done);
        }
        break;
    }
}

// The receiver lost something: everything from there again. A ZRPOS that
// repeats the last one is followed too: the first subpacket after the
// restart can be lost as well. So that one the receiver sent before the
// restart reached it costs little, the restart sends a short frame and
// streams only after its ZACK; it halves while the same place fails.
void ZmodemSender::restartAt(quint32 position, qint64 now) {
    if (qint64(position) > m_restartPos) {
        resetErrors(); // the receiver got further since the last one
        m_restartsHere = 0;
    }
    if (!retry())
        return;
    ++m_restartsHere;
    m_restartPos = position;
    dropOutput();
    m_phase = Phase::Restart;
    setDeadline(now + restartPauseMs);
}

void ZmodemSender::nextFile(qint64 now) {
    m_file.reset();
    m_restartPos = -1;
    m_restartsHere = 0;
    if (m_nextFile >= m_files.size()) {
        send(hexHeader(Header::at(ZFIN, 0)));
        m_phase = Phase::WaitFin;
        setDeadline(now + replyTimeoutMs);
        return;
    }
    QString error;
    const SendFile &f = m_files.at(m_nextFile++);
    m_file = OutgoingFile::open(f, &error);
    if (!m_file) {
        abort(TransferEnd::FileError, f.path + QStringLiteral(": ") + error);
        return;
    }
    m_bytesLeft -= m_file->size();
    ++m_progress.fileNumber;
    m_progress.fileName = QString::fromUtf8(m_file->name());
    m_progress.bytesDone = 0;
    m_progress.bytesTotal = m_file->size();
    sendFileHeader(now);
}

void ZmodemSender::sendFileHeader(qint64 now) {
    // ZF0 = ZCBIN: the bytes as they are.
    sendBinary(Header::flags(ZFILE, 1));
    const QByteArray extra = " 0 " + QByteArray::number(m_files.size() - m_nextFile + 1) + ' ' +
                             QByteArray::number(m_bytesLeft + m_file->size());
    send(dataSubpacket(m_file->header(extra), ZCRCW, m_crc32, m_escaper));
    m_phase = Phase::WaitFileReply;
    setDeadline(now + replyTimeoutMs);
}

void ZmodemSender::startData(quint32 position, qint64 now, qint64 frameLimit) {
    m_position = qMin<qint64>(position, m_file->size());
    m_progress.bytesDone = m_position;
    if (m_position >= m_file->size()) {
        sendEof(now);
        return;
    }
    sendBinary(Header::at(ZDATA, quint32(m_position)));
    m_windowStart = m_position;
    m_frameLimit = frameLimit;
    m_phase = Phase::Streaming;
    setDeadline(now + replyTimeoutMs);
}

void ZmodemSender::sendEof(qint64 now) {
    sendBinary(Header::at(ZEOF, quint32(m_file->size())));
    m_phase = Phase::WaitEofReply;
    setDeadline(now + replyTimeoutMs);
}

void ZmodemSender::produce(qsizetype budget) {
    const qsizetype start = outputSize();
    while (m_phase == Phase::Streaming && outputSize() - start < budget) {
        qint64 count = m_options.subpacket;
        if (m_frameLimit)
            count = qMin<qint64>(count, m_windowStart + m_frameLimit - m_position);
        const QByteArray data = m_file->read(m_position, count);
        if (m_file->failed()) {
            abort(TransferEnd::FileError, m_progress.fileName);
            return;
        }
        m_position += data.size();
        m_progress.bytesDone = m_position;
        const bool last = m_position >= m_file->size();
        const bool frameFull = m_frameLimit && m_position - m_windowStart >= m_frameLimit;
        if (last) {
            send(dataSubpacket(data, ZCRCE, m_crc32, m_escaper));
            sendBinary(Header::at(ZEOF, quint32(m_file->size())));
            m_phase = Phase::WaitEofReply;
        } else if (frameFull) {
            send(dataSubpacket(data, ZCRCW, m_crc32, m_escaper));
            m_phase = Phase::WaitAck;
        } else {
            send(dataSubpacket(data, ZCRCG, m_crc32, m_escaper));
        }
    }
}

void ZmodemSender::tick(qint64 now) {
    if (finished() || now < nextDeadline())
        return;
    switch (m_phase) {
    case Phase::WaitInit:
        if (now - m_started >= startTimeoutMs) {
            abort(TransferEnd::NoStart);
            return;
        }
        send(hexHeader(Header::at(ZRQINIT, 0)));
        setDeadline(now + initRepeatMs);
        break;
    case Phase::WaitFileReply:
        if (retry())
            sendFileHeader(now);
        break;
    case Phase::Restart:
        startData(quint32(m_restartPos), now,
                  qMax<qint64>(m_options.subpacket >> qMin(m_restartsHere - 1, 3), 1));
        break;
    case Phase::Streaming:
        // Still streaming: the line is slow, not silent.
        setDeadline(now + replyTimeoutMs);
        break;
    case Phase::WaitAck:
        if (retry()) {
            // Ask again where the receiver stands.
            m_position = m_windowStart;
            startData(quint32(m_position), now, m_frameLimit);
        }
        break;
    case Phase::WaitEofReply:
        if (retry())
            sendEof(now);
        break;
    case Phase::WaitFin:
        if (retry()) {
            send(hexHeader(Header::at(ZFIN, 0)));
            setDeadline(now + replyTimeoutMs);
        }
        break;
    }
}

} // namespace transfer
