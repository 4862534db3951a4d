#include "transmit/HexParser.h"

#include <algorithm>
#include <limits>

qint16 ConvertHexChr(QStringView str) {
    if (str.isEmpty())
        return -1;
    const char16_t code = str.front().unicode();
    if (code >= u'0' && code <= u'9')
        return qint16(code - u'0');
    if (code >= u'a' && code <= u'f')
        return qint16(code - u'a' + 10);
    if (code >= u'A' && code <= u'F')
        return qint16(code - u'A' + 10);
    return -1;
}

int strHexToByteArray(QStringView strText, QByteArray &bytByte) {
    const qsizetype length = strText.size();
    // Room for the most pairs the text can hold, so storing never reallocates.
    bytByte = QByteArray(length / 2 + 1, '\0');
    char *const stored = bytByte.data();

    // No text a QString can hold has more pairs than an int counts, save one
    // of several billion characters; reading stops there rather than overflow.
    const qsizetype mostBytes = std::min<qsizetype>(length / 2, std::numeric_limits<int>::max());
    qsizetype count = 0;
    qsizetype position = 0;

    // The next character that is not a space, or -1 at the end of the text.
    const auto nextNonSpace = [&]() -> qsizetype {
        while (position < length && strText[position] == u' ')
            ++position;
        return position < length ? position++ : -1;
    };

    while (count < mostBytes) {
        const qsizetype high = nextNonSpace();
        if (high < 0)
            break;
        const qsizetype low = nextNonSpace();
        if (low < 0)
            break;
        const qint16 highValue = ConvertHexChr(strText.sliced(high, 1));
        const qint16 lowValue = ConvertHexChr(strText.sliced(low, 1));
        if (highValue < 0 || lowValue < 0)
            break;
        stored[count++] = char(quint8(highValue * 16 + lowValue));
    }

    bytByte.truncate(count == 0 ? 1 : count);
    return int(count);
}
