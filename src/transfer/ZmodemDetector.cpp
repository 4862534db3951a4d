/*
 * Runs received bytes through the frame reader and stops at the first hex ZRQINIT or ZRINIT,
 * leaving that call's remaining bytes unread; damaged and binary headers are passed over.
 */
#include "ZmodemDetector.h"

namespace transfer {

using namespace zmodem;

ZmodemDetector::Found ZmodemDetector::scan(QByteArrayView bytes) {
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        if (m_reader.next(bytes, pos) != Reader::Event::Header || !m_reader.headerWasHex())
            continue;
        if (m_reader.header().type == ZRQINIT)
            return Found::SenderStarting;
        if (m_reader.header().type == ZRINIT)
            return Found::ReceiverWaiting;
    }
    return Found::Nothing;
}

} // namespace transfer
