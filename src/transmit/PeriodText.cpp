#include "transmit/PeriodText.h"

#include <algorithm>

namespace {
bool isPassedOver(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

int digitValue(QChar c) {
    const char16_t code = c.unicode();
    return code >= u'0' && code <= u'9' ? int(code - u'0') : -1;
}

// Whole parts beyond this are out of range whatever the fraction; holding the
// value there keeps a thousand-digit number from overflowing.
constexpr qint32 kWholeCap = kLongestPeriod + 2;
} // namespace

std::optional<qint16> periodFromText(QStringView text) {
    qsizetype i = 0;
    const qsizetype length = text.size();
    const auto skip = [&] {
        while (i < length && isPassedOver(text[i]))
            ++i;
    };

    skip();
    bool negative = false;
    if (i < length && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }

    qint32 whole = 0;
    for (skip(); i < length && digitValue(text[i]) >= 0; skip())
        whole = std::min(whole * 10 + digitValue(text[i++]), kWholeCap);

    // Only what the fraction says about a half matters: its first digit, and
    // whether any digit behind a 5 is not 0.
    int firstFractionDigit = 0;
    bool nonZeroBehindFirst = false;
    if (i < length && text[i] == u'.') {
        ++i;
        bool first = true;
        for (skip(); i < length && digitValue(text[i]) >= 0; skip()) {
            const int d = digitValue(text[i++]);
            if (first)
                firstFractionDigit = d;
            else if (d != 0)
                nonZeroBehindFirst = true;
            first = false;
        }
    }

    const bool pastHalf = firstFractionDigit > 5 || (firstFractionDigit == 5 && nonZeroBehindFirst);
    const bool exactHalf = firstFractionDigit == 5 && !nonZeroBehindFirst;
    qint32 rounded = whole;
    if (pastHalf || (exactHalf && whole % 2 == 1))
        ++rounded;

    if (negative && rounded != 0)
        return std::nullopt;
    if (rounded > kLongestPeriod)
        return std::nullopt;
    return qint16(rounded);
}
