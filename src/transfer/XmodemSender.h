#pragma once

// Sends by XMODEM (one file, 128-byte blocks, or 1024 with XMODEM-1K) or by
// YMODEM (a batch: each file's block 0 with its name, size and time, 1024-byte
// blocks, an empty block 0 at the end). The receiver chooses CRC-16 ('C') or
// the checksum (NAK); the last block is padded with 0x1A.

#include "transfer/OutgoingFile.h"
#include "transfer/TransferSession.h"

#include <QList>

namespace transfer {

enum class XmodemVariant { Xmodem, Xmodem1K, Ymodem };

class XmodemSender : public TransferSession {
public:
    XmodemSender(XmodemVariant variant, QList<SendFile> files);

    void start(qint64 now) override;
    void receive(QByteArrayView bytes, qint64 now) override;
    void tick(qint64 now) override;

private:
    enum class Phase { WaitStart, Turnaround, WaitBlockAck, WaitEotAck, Cancelling };
    enum class Block { Header, Data, End };

    // lrzsz's receivers clear their input right after each answer, so CANs
    // sent behind a block are lost with it: they go a turnaround after the
    // receiver spoke, and again while it neither answers with its own CANs
    // nor falls silent.
    void cancelHere() override;
    void cancelHeard(bool peerCancels, qint64 now);
    void startReplied(char c, qint64 now);
    void acked(qint64 now);
    void sendNext(qint64 now);
    void sendBlock(quint8 number, QByteArray payload, char pad, qint64 now);
    // Sends after a short pause: receivers (lrzsz's among them) clear their
    // input right after they answer a start or the last block, and a reply
    // that came at once would be lost with it.
    void sendAfterTurnaround(const QByteArray &bytes, Phase next, qint64 now,
                             qint64 pause = turnaroundMs);
    bool openNextFile();
    bool finalStep() const;

    XmodemVariant m_variant;
    QList<SendFile> m_files;
    std::unique_ptr<OutgoingFile> m_file;
    int m_nextFile = 0;
    Phase m_phase = Phase::WaitStart;
    Block m_block = Block::Header;
    bool m_crc = true;
    bool m_everStarted = false;
    bool m_headerSent = false;
    int m_eotNaks = 0;
    quint8 m_number = 1;
    qint64 m_offset = 0;   // of the block on the line
    qint64 m_blockLen = 0; // its payload from the file
    QByteArray m_last;     // the block on the line, for a NAK
    Phase m_afterTurnaround = Phase::WaitBlockAck;
    qint64 m_turnaround = 0; // how long the next block waits for the receiver to settle
    qint64 m_lastHeard = -turnaroundMs;
    int m_cancelsSent = 0;

public:
    static constexpr qint64 turnaroundMs = 20;
    // Every data block was acknowledged; a receiver silent this long after
    // the last EOT or the batch's end has quit before its ACK left (lrzsz
    // clears its output as it exits).
    static constexpr qint64 finalReplyMs = 3000;
    static constexpr qint64 cancelRepeatMs = 500;
    static constexpr int cancelTimes = 3;
};

} // namespace transfer
