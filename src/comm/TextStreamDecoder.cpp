/*
 * Sends each call to one of two decoders, settled once at construction: the GB18030 one if it
 * exists, the UTF-8 one for any other encoding.
 */
#include "comm/TextStreamDecoder.h"

TextStreamDecoder::TextStreamDecoder(TextEncoding encoding)
    : m_encoding(encoding) {
    if (encoding == TextEncoding::Gb18030)
        m_gb18030 = std::make_unique<Gb18030Decoder>();
}

QString TextStreamDecoder::decode(QByteArrayView bytes) {
    if (m_gb18030)
        return m_gb18030->decode(bytes);
    // The UTF-8 decoder takes a QByteArray, so the view is copied.
    return m_utf8.decode(bytes.toByteArray());
}

QString TextStreamDecoder::finish() {
    return m_gb18030 ? m_gb18030->finish() : m_utf8.finish();
}

QByteArray TextStreamDecoder::takePending() {
    return m_gb18030 ? m_gb18030->takePending() : m_utf8.takePending();
}

bool TextStreamDecoder::hasPending() const {
    if (m_gb18030)
        return m_gb18030->hasPending();
    return m_utf8.hasPending();
}
