#include "comm/Utf8StreamDecoder.h"

#include <algorithm>
#include <utility>

namespace {

// How many bytes at the end begin a character that is not complete yet (0 to 3).
qsizetype unfinishedTail(const QByteArray &bytes) {
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, size); ++back) {
        const uchar c = uchar(bytes[size - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        const qsizetype length = (c >= 0xC2 && c <= 0xDF)   ? 2
                                 : (c >= 0xE0 && c <= 0xEF) ? 3
                                 : (c >= 0xF0 && c <= 0xF4) ? 4
                                                            : 0;
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

QString Utf8StreamDecoder::decode(const QByteArray &bytes) {
    QByteArray all = m_pending.isEmpty() ? bytes : m_pending + bytes;
    const qsizetype tail = unfinishedTail(all);
    m_pending = all.right(tail);
    all.chop(tail);
    return QString::fromUtf8(all);
}

QByteArray Utf8StreamDecoder::takePending() {
    return std::exchange(m_pending, QByteArray());
}

QString Utf8StreamDecoder::finish() {
    return QString::fromUtf8(takePending());
}
