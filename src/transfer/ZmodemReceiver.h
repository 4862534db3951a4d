#pragma once

// Receives files by ZMODEM into a folder: ZRINIT (full duplex, data while
// writing, CRC-32 unless told otherwise), each ZFILE under its name made safe
// or skipped (ZSKIP) when no safe name is left or it does not fit, its data
// at the position asked with ZRPOS, again after any damaged subpacket, cut
// at the announced size; ZFIN answered at the end.

#include "transfer/IncomingFile.h"
#include "transfer/TransferSession.h"
#include "transfer/ZmodemFrames.h"

#include <QDateTime>

namespace transfer {

struct ZmodemReceiveOptions {
    bool allowCrc32 = true;
    bool escapeControl = false; // ask the sender to escape control characters
};

class ZmodemReceiver : public TransferSession {
public:
    explicit ZmodemReceiver(QString folder, ZmodemReceiveOptions options = {});

    void start(qint64 now) override;
    void receive(QByteArrayView bytes, qint64 now) override;
    void tick(qint64 now) override;

    // Files refused (name, reason), in a batch that went on without them.
    QStringList skippedFiles() const { return m_skipped; }

protected:
    void closeFiles() override;

private:
    enum class Phase { WaitFile, WaitFileInfo, WaitData, Data, WaitOver };

    void headerArrived(const zmodem::Header &h, qint64 now);
    void dataArrived(qint64 now);
    void fileInfo(const QByteArray &info, qint64 now);
    void askPosition(qint64 now);
    // A ZDATA or ZEOF for where our file stands; else the position is asked again.
    bool atOurPosition(const zmodem::Header &h, qint64 now);
    void sendInit(qint64 now);
    void sendHex(const zmodem::Header &h) { send(zmodem::hexHeader(h)); }

    QString m_folder;
    ZmodemReceiveOptions m_options;
    zmodem::Reader m_reader;
    Phase m_phase = Phase::WaitFile;
    bool m_anyHeader = false;
    qint64 m_started = 0;
    std::unique_ptr<IncomingFile> m_file;
    qint64 m_size = -1;
    QDateTime m_modified;
    QStringList m_skipped;
    TransferEnd m_firstSkip = TransferEnd::None;
    int m_overAndOut = 0;
    bool m_sinit = false; // the data awaited is ZSINIT's, not a ZFILE's
    quint8 m_sinitFlags = 0;
    bool m_escapeAsked = false; // the sender's ZSINIT asked for escaped control characters
};

} // namespace transfer
