#pragma once

// Sends files by ZMODEM: ZRQINIT until the receiver's ZRINIT, then per file a
// ZFILE, and its data streamed in ZCRCG subpackets from the position the
// receiver asks (ZRPOS, also after an error), ZEOF, and ZFIN at the end.
// CRC-32 frames when the receiver can take them; control characters escaped
// when it asks. A receiver with a buffer of its own (a window size in
// ZRINIT) is sent that much at a time, each closed by ZCRCW and its ZACK;
// so is the first subpacket after a ZRPOS.

#include "transfer/OutgoingFile.h"
#include "transfer/TransferSession.h"
#include "transfer/ZmodemFrames.h"

#include <QList>

namespace transfer {

struct ZmodemSendOptions {
    bool allowCrc32 = true;     // off: 16-bit frames even where 32 are possible
    bool escapeControl = false; // escape control characters even unasked
    qsizetype subpacket = 1024;
};

class ZmodemSender : public TransferSession {
public:
    ZmodemSender(QList<SendFile> files, ZmodemSendOptions options = {});

    void start(qint64 now) override;
    void receive(QByteArrayView bytes, qint64 now) override;
    void tick(qint64 now) override;

    static constexpr qint64 initRepeatMs = 5000;
    // A receiver clears its input as it asks for the restart: the new ZDATA
    // waits this long so as not to be cleared with it.
    static constexpr qint64 restartPauseMs = 20;

protected:
    bool wantsToProduce() const override { return m_phase == Phase::Streaming; }
    void produce(qsizetype budget) override;

private:
    enum class Phase {
        WaitInit,
        WaitFileReply,
        Restart,
        Streaming,
        WaitAck,
        WaitEofReply,
        WaitFin
    };

    void headerArrived(const zmodem::Header &h, qint64 now);
    void sendFileHeader(qint64 now);
    void nextFile(qint64 now);
    // Streams from `position`; with a `frameLimit` the frame ends after that
    // much with ZCRCW and waits for its ZACK.
    void startData(quint32 position, qint64 now, qint64 frameLimit);
    void restartAt(quint32 position, qint64 now);
    void sendEof(qint64 now);
    void sendBinary(const zmodem::Header &h);

    QList<SendFile> m_files;
    ZmodemSendOptions m_options;
    zmodem::Reader m_reader;
    zmodem::Escaper m_escaper;
    std::unique_ptr<OutgoingFile> m_file;
    int m_nextFile = 0;
    qint64 m_bytesLeft = 0; // of the files after this one, for ZFILE
    Phase m_phase = Phase::WaitInit;
    bool m_crc32 = false;
    quint32 m_window = 0; // the receiver's buffer; 0: stream freely
    qint64 m_position = 0;
    qint64 m_windowStart = 0; // where the frame on the line began
    qint64 m_frameLimit = 0;  // what it may carry before its ZCRCW; 0: no end
    qint64 m_started = 0;
    qint64 m_restartPos = -1; // the position of the last ZRPOS followed
    int m_restartsHere = 0;   // ZRPOS in a row that asked for it
};

} // namespace transfer
