/*
 * Drives the receiving side as a state machine. receive() feeds the line to the reader; headers go
 * to headerArrived(), which sets the phase, and subpackets go to dataArrived(), which reads that
 * phase to tell file information from file content. The count of bytes written is the reference
 * for the whole exchange: it is what ZRPOS asks for, what ZACK confirms and what ZDATA and ZEOF
 * must name. tick() repeats the last request when a deadline passes, so start() has to come first
 * to set the clock.
 */
#include "ZmodemReceiver.h"

#include "transfer/ReceivedName.h"

#include <QList>

namespace transfer {

using namespace zmodem;

namespace {
// How long to wait for the sender's "OO" after the last ZFIN.
constexpr qint64 overAndOutMs = 500;
} // namespace

ZmodemReceiver::ZmodemReceiver(QString folder, ZmodemReceiveOptions options)
    : m_folder(std::move(folder))
    , m_options(options) {
    m_reader.setControlEscaped(options.escapeControl);
}

void ZmodemReceiver::start(qint64 now) {
    m_started = now;
    sendInit(now);
}

// Besides announcing what this side can do, this puts the session back to waiting for a file, so
// it serves as the start, the answer after a finished file and the repeat after silence.
void ZmodemReceiver::sendInit(qint64 now) {
    quint8 can = CANFDX | CANOVIO;
    if (m_options.allowCrc32)
        can |= CANFC32;
    if (m_options.escapeControl || m_escapeAsked)
        can |= ESCCTL;
    sendHex(Header::flags(ZRINIT, can));
    m_phase = Phase::WaitFile;
    setDeadline(now + replyTimeoutMs);
}

void ZmodemReceiver::askPosition(qint64 now) {
    sendHex(Header::at(ZRPOS, quint32(m_file ? m_file->written() : 0)));
    // What is left of the current frame is worthless once the position is asked again, so the
    // reader skips to the next header.
    m_reader.hunt();
    m_phase = Phase::WaitData;
    setDeadline(now + replyTimeoutMs);
}

void ZmodemReceiver::receive(QByteArrayView bytes, qint64 now) {
    qsizetype pos = 0;
    while (!finished() && pos < bytes.size()) {
        // "OO" is not a frame, so these bytes bypass the reader. The count survives between calls,
        // and any other byte sets it back to 0.
        if (m_phase == Phase::WaitOver) {
            for (; pos < bytes.size() && m_overAndOut < 2; ++pos)
                m_overAndOut = bytes[pos] == 'O' ? m_overAndOut + 1 : 0;
            // A batch with skipped files ends as Failed with the first skip's reason and the
            // names, even though its other files were completed.
            if (m_overAndOut >= 2)
                finish(m_skipped.isEmpty() ? TransferState::Succeeded : TransferState::Failed,
                       m_skipped.isEmpty() ? TransferEnd::Done : m_firstSkip,
                       m_skipped.join(u'\n'));
            break;
        }
        switch (m_reader.next(bytes, pos)) {
        case Reader::Event::Header:
            m_anyHeader = true;
            headerArrived(m_reader.header(), now);
            break;
        case Reader::Event::Data:
            dataArrived(now);
            break;
        case Reader::Event::BadData:
            // The reader is already hunting after BadData. Damaged content is asked for again by
            // position, while a damaged ZFILE or ZSINIT subpacket has no position and gets a ZNAK.
            if (m_phase == Phase::Data && retry())
                askPosition(now);
            else if (m_phase == Phase::WaitFileInfo && retry())
                sendHex(Header::at(ZNAK, 0));
            break;
        case Reader::Event::Cancel:
            fail(TransferEnd::CancelledByPeer);
            break;
        case Reader::Event::BadHeader:
        case Reader::Event::None:
            break;
        }
    }
    // Any bytes extend the wait while content is due, so a large subpacket on a slow line does not
    // time out before it is complete.
    if (!finished() && (m_phase == Phase::Data || m_phase == Phase::WaitData) && bytes.size())
        setDeadline(now + replyTimeoutMs);
}

void ZmodemReceiver::headerArrived(const Header &h, qint64 now) {
    switch (h.type) {
    case ZRQINIT:
        if (m_phase == Phase::WaitFile)
            sendInit(now);
        break;
    case ZSINIT:
    case ZFILE:
        // Both headers are followed by one subpacket; m_sinit tells dataArrived() whose it is.
        m_sinit = h.type == ZSINIT;
        m_sinitFlags = h.zf0();
        m_reader.expectData();
        m_phase = Phase::WaitFileInfo;
        setDeadline(now + replyTimeoutMs);
        break;
    case ZDATA:
        if (!atOurPosition(h, now))
            break;
        m_reader.expectData();
        m_phase = Phase::Data;
        setDeadline(now + replyTimeoutMs);
        break;
    case ZEOF:
        if (!atOurPosition(h, now))
            break;
        // The sender ends at our position but short of the announced size: with 1000 announced and
        // 900 written, a ZEOF at 900 aborts. A negative size means none was announced, and the
        // check is left out.
        if (m_size >= 0 && m_file->written() < m_size) {
            abort(TransferEnd::ProtocolError, m_file->partPath());
            break;
        }
        resetErrors();
        if (!m_file->complete(m_modified)) {
            abort(TransferEnd::FileError, m_file->path());
            break;
        }
        m_completed << m_file->path();
        // Must be empty before the next ZFILE, since fileInfo() takes an open file as a sign that
        // the same ZFILE was repeated.
        m_file.reset();
        sendInit(now);
        break;
    case ZFIN:
        sendHex(Header::at(ZFIN, 0));
        m_phase = Phase::WaitOver;
        setDeadline(now + overAndOutMs);
        break;
    case ZCAN:
    case ZABORT:
        fail(TransferEnd::CancelledByPeer);
        break;
    case ZFREECNT:
        sendHex(Header::at(ZACK, 0));
        break;
    default:
        // ZCOMMAND included: nothing the sender says is run here.
        break;
    }
}

bool ZmodemReceiver::atOurPosition(const Header &h, qint64 now) {
    if (!m_file)
        return false;
    // The header carries 32 bits, so the written count is cut to the same width before comparing.
    if (h.position() == quint32(m_file->written()))
        return true;
    if (retry())
        askPosition(now);
    return false;
}

void ZmodemReceiver::dataArrived(qint64 now) {
    const QByteArray &data = m_reader.data();
    if (m_phase == Phase::WaitFileInfo) {
        if (m_sinit) {
            m_sinit = false;
            // ZSINIT: a sender that escapes control characters is told in
            // each ZRINIT that follows that this side wants them so too, as
            // lrzsz does, and bare ones are noise from then on; what this
            // side sends are hex headers.
            if (m_sinitFlags & TESCCTL) {
                m_escapeAsked = true;
                m_reader.setControlEscaped(true);
            }
            sendHex(Header::at(ZACK, 1));
            m_phase = Phase::WaitFile;
            return;
        }
        fileInfo(data, now);
        return;
    }
    if (m_phase != Phase::Data || !m_file)
        return;
    qsizetype take = data.size();
    bool over = false;
    // With 1000 bytes announced, 900 written and a subpacket of 1024, only 100 are written and the
    // transfer then aborts as Oversize.
    if (m_size >= 0 && m_file->written() + take > m_size) {
        take = qsizetype(m_size - m_file->written());
        over = true;
    }
    if (!m_file->write(QByteArrayView(data).first(take))) {
        abort(TransferEnd::FileError, m_file->partPath());
        return;
    }
    m_progress.bytesDone = m_file->written();
    if (over) {
        abort(TransferEnd::Oversize, m_file->partPath());
        return;
    }
    resetErrors();
    const char end = m_reader.frameEnd();
    // The ZACK names the position after this subpacket, so it has to follow the write. ZCRCQ wants
    // one too but keeps the frame open, so the phase stays Data.
    if (end == ZCRCW || end == ZCRCQ)
        sendHex(Header::at(ZACK, quint32(m_file->written())));
    if (end == ZCRCW || end == ZCRCE)
        m_phase = Phase::WaitData;
    setDeadline(now + replyTimeoutMs);
}

void ZmodemReceiver::fileInfo(const QByteArray &info, qint64 now) {
    if (m_file) {
        // The ZFILE again: our ZRPOS was lost.
        askPosition(now);
        return;
    }
    const FileAnnouncement announced = parseFileAnnouncement(info);
    m_size = announced.size;
    m_modified = announced.modified;
    TransferEnd why = TransferEnd::None;
    QString detail;
    m_file = IncomingFile::announced(m_folder, announced, &why, &detail);
    ++m_progress.fileNumber;
    if (!m_file) {
        // A file error ends the whole transfer, since later files would go to the same folder; any
        // other reason costs only this file, and ZSKIP lets the batch go on.
        if (why == TransferEnd::FileError) {
            abort(why, detail);
            return;
        }
        if (m_firstSkip == TransferEnd::None)
            m_firstSkip = why;
        m_skipped << QString::fromUtf8(announced.name);
        sendHex(Header::at(ZSKIP, 0));
        m_phase = Phase::WaitFile;
        setDeadline(now + replyTimeoutMs);
        return;
    }
    m_progress.fileName = m_file->path();
    m_progress.bytesDone = 0;
    m_progress.bytesTotal = m_size;
    // Asking for a position is also what accepts the file; the sender starts its data there.
    askPosition(now);
}

void ZmodemReceiver::tick(qint64 now) {
    if (finished() || now < nextDeadline())
        return;
    switch (m_phase) {
    case Phase::WaitOver:
        finish(m_skipped.isEmpty() ? TransferState::Succeeded : TransferState::Failed,
               m_skipped.isEmpty() ? TransferEnd::Done : m_firstSkip, m_skipped.join(u'\n'));
        break;
    case Phase::WaitFile:
        // Until a first header arrives, ZRINIT is repeated without using up retries and only
        // startTimeoutMs limits it; after that each repeat counts as a retry.
        if (!m_anyHeader && now - m_started >= startTimeoutMs) {
            abort(TransferEnd::NoStart);
            return;
        }
        if (m_anyHeader && !retry())
            return;
        sendInit(now);
        break;
    case Phase::WaitFileInfo:
        if (retry())
            sendInit(now);
        break;
    case Phase::WaitData:
    case Phase::Data:
        if (retry())
            askPosition(now);
        break;
    }
}

void ZmodemReceiver::closeFiles() {
    keepUnfinished(m_file, m_parts);
}

} // namespace transfer
