#pragma once

// GB18030 through the system's converters: Qt's ICU-backed codec on Linux,
// Win32 code page 54936 on Windows (936, GBK, where 54936 is missing, as
// under Wine). One implementation file per system.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>

bool gb18030Available();
// What decodes and encodes here: "ICU", "code page 54936", "code page 936".
QString gb18030Converter();

QByteArray encodeGb18030(QStringView text);

// How many bytes at the end of bytes begin a sequence that is not complete
// yet (0 to 3): a lead byte 0x81-0xFE, and with fourByte (GB18030 rather
// than GBK) a second byte 0x30-0x39 opens a 4-byte sequence. bytes must
// start at a character boundary.
qsizetype gb18030UnfinishedTail(QByteArrayView bytes, bool fourByte);

// Received bytes arriving in pieces: a character split between pieces comes
// out whole, invalid bytes as U+FFFD, nothing is dropped.
class Gb18030Decoder {
public:
    Gb18030Decoder();
    ~Gb18030Decoder();
    Gb18030Decoder(const Gb18030Decoder &) = delete;
    Gb18030Decoder &operator=(const Gb18030Decoder &) = delete;

    QString decode(QByteArrayView bytes);
    // The end of the stream: an unfinished sequence as one U+FFFD.
    QString finish();
    bool hasPending() const { return !m_held.isEmpty(); }

private:
    struct System;
    std::unique_ptr<System> m_system;
    QByteArray m_held; // the bytes of the unfinished sequence at the end
};
