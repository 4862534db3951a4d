#pragma once

// GB18030 through the system's converters: Qt's ICU-backed codec on Linux,
// Win32 code page 54936 on Windows (936, GBK, where 54936 is missing, as
// under Wine). One implementation file per system.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>
#include <utility>

bool gb18030Available();
// What decodes and encodes here: "ICU", "code page 54936", "code page 936".
QString gb18030Converter();

QByteArray encodeGb18030(QStringView text);
// Whether the converter knows GB18030's 4-byte sequences (not GBK's code page 936).
bool gb18030FourByteForms();

// One sequence as this program reads GB18030 (GBK when fourByte is false):
// ASCII; a lead byte 0x81-0xFE with a second byte 0x40-0x7E or 0x80-0xFE;
// with fourByte, a lead, 0x30-0x39, 0x81-0xFE, 0x30-0x39. A lead that does
// not begin a whole sequence is invalid alone and the byte behind it is read
// afresh; 0x80 and 0xFF are invalid; a well-formed 4-byte sequence that
// stands for no character is invalid whole. So where reads end never changes
// the text.
struct Gb18030Sequence {
    enum class Kind { Ascii, Pair, Four, Invalid, Unfinished };
    Kind kind = Kind::Ascii;
    int length = 1;    // Unfinished: the bytes there are
    char32_t code = 0; // Four beyond the BMP: the character (0 otherwise)
};
Gb18030Sequence gb18030SequenceAt(QByteArrayView bytes, qsizetype at, bool fourByte);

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
    QByteArray takePending() { return std::exchange(m_held, QByteArray()); }

private:
    // Bytes made only of ASCII, pairs and 4-byte sequences within the BMP:
    // the system's converter takes them, each sequence on its own.
    QString convertWellFormed(QByteArrayView bytes);

    struct System;
    std::unique_ptr<System> m_system;
    QByteArray m_held; // the bytes of the unfinished sequence at the end
};
