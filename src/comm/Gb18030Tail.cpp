#include "comm/Gb18030Codec.h"

qsizetype gb18030UnfinishedTail(QByteArrayView bytes, bool fourByte) {
    const qsizetype n = bytes.size();
    const auto at = [&](qsizetype i) { return uchar(bytes[i]); };
    qsizetype i = 0;
    while (i < n) {
        const uchar lead = at(i);
        if (lead < 0x81 || lead == 0xFF) {
            ++i;
            continue;
        }
        if (i + 1 == n)
            return 1;
        const uchar second = at(i + 1);
        if (fourByte && second >= 0x30 && second <= 0x39) {
            if (i + 2 == n)
                return 2;
            const uchar third = at(i + 2);
            if (third < 0x81 || third == 0xFF) {
                ++i; // not a sequence: the converters start again behind the lead
                continue;
            }
            if (i + 3 == n)
                return 3;
            i += 4;
            continue;
        }
        // An ASCII byte after a lead is not taken with it.
        i += (second < 0x40 || second == 0x7F) ? 1 : 2;
    }
    return 0;
}
