#pragma once

// Receives by XMODEM (into the file the user chose; the last block's padding
// stays, XMODEM knows no size) or by YMODEM (a batch into a folder, under the
// names the sender gives, made safe; each file cut to its announced size).
// Asks for CRC-16 blocks ('C'); an XMODEM sender that does not answer is
// asked for checksum blocks (NAK) after three tries. Blocks of 128 and 1024
// bytes are both taken.

#include "transfer/IncomingFile.h"
#include "transfer/TransferSession.h"

#include <QDateTime>

namespace transfer {

class XmodemReceiver : public TransferSession {
public:
    enum class Mode { Xmodem, Ymodem };
    // Xmodem: `target` is the file to write; Ymodem: the folder.
    XmodemReceiver(Mode mode, QString target, bool checksumOnly = false);

    void start(qint64 now) override;
    void receive(QByteArrayView bytes, qint64 now) override;
    void tick(qint64 now) override;

    // How long a block may pause between two bytes, and how long the line
    // must be quiet after a bad block before it is asked again.
    static constexpr qint64 byteTimeoutMs = 1000;
    static constexpr qint64 purgeQuietMs = 200;
    static constexpr qint64 startRepeatMs = 3000;

protected:
    void closeFiles() override;

private:
    enum class Phase { Starting, BlockStart, InBlock, Purge };

    void askToStart(qint64 now);
    void blockArrived(qint64 now);
    bool fileHeader(const QByteArray &payload);
    bool fileData(const QByteArray &payload);
    void eotArrived(qint64 now);
    void nakAndWait(qint64 now);
    void reply(char c);

    Mode m_mode;
    QString m_target;
    bool m_crc = true;
    Phase m_phase = Phase::Starting;
    bool m_wantHeader = false; // YMODEM: the next block is block 0
    bool m_sawEot = false;
    int m_startTries = 0;
    quint8 m_expected = 1;
    qsizetype m_blockSize = 0;
    QByteArray m_block; // the block being gathered, after its start byte
    std::unique_ptr<IncomingFile> m_file;
    qint64 m_size = -1;
    QDateTime m_modified;
    int m_canInRow = 0;
};

} // namespace transfer
