#pragma once

// Received bytes decoded piece by piece in a chosen encoding: a character
// split between pieces comes out whole, invalid bytes as U+FFFD, and the
// result is what decoding everything at once would give.

#include "comm/Gb18030Codec.h"
#include "comm/TextEncoding.h"
#include "comm/Utf8StreamDecoder.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

class TextStreamDecoder {
public:
    explicit TextStreamDecoder(TextEncoding encoding);

    TextEncoding encoding() const { return m_encoding; }
    QString decode(QByteArrayView bytes);
    // The end of the stream: an unfinished character as U+FFFD.
    QString finish();
    bool hasPending() const;
    // The bytes of the unfinished character, no longer held.
    QByteArray takePending();

private:
    TextEncoding m_encoding;
    Utf8StreamDecoder m_utf8;
    std::unique_ptr<Gb18030Decoder> m_gb18030;
};
