// libFuzzer target: the hex text parser against a plain reference written
// straight from the send syntax, on texts decoded from the input as UTF-8 or
// as raw UTF-16 code units.

#include "transmit/HexParser.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

int referenceDigit(char16_t c) {
    constexpr std::string_view lower = "0123456789abcdef";
    constexpr std::string_view upper = "0123456789ABCDEF";
    if (c > 0x7f)
        return -1;
    const char ascii = char(c);
    if (const auto at = lower.find(ascii); at != std::string_view::npos)
        return int(at);
    if (const auto at = upper.find(ascii); at != std::string_view::npos)
        return int(at);
    return -1;
}

// Spaces mean nothing, so drop them all first; then the characters that are
// left pair up in order until a pair is short or holds a non-digit.
std::vector<std::uint8_t> referenceParse(const QString &text) {
    std::vector<char16_t> kept;
    for (QChar c : text) {
        if (c.unicode() != u' ')
            kept.push_back(c.unicode());
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < kept.size(); i += 2) {
        const int high = referenceDigit(kept[i]);
        const int low = referenceDigit(kept[i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes.push_back(std::uint8_t(high * 16 + low));
    }
    return bytes;
}

[[noreturn]] void fail(const char *what, const QString &text) {
    std::fprintf(stderr, "fuzz_hexparser: %s for text of %lld characters: %s\n", what,
                 static_cast<long long>(text.size()), text.toUtf8().toHex(' ').constData());
    std::abort();
}

void check(const QString &text) {
    for (QChar c : text) {
        if (ConvertHexChr(QStringView(&c, 1)) != referenceDigit(c.unicode()))
            fail("ConvertHexChr differs", QString(c));
    }
    // Only the first character counts.
    if (!text.isEmpty() && ConvertHexChr(text) != referenceDigit(text.front().unicode()))
        fail("ConvertHexChr looked past the first character", text);

    const std::vector<std::uint8_t> expected = referenceParse(text);
    QByteArray bytes = QByteArray("left over from before");
    const int count = strHexToByteArray(text, bytes);

    if (count < 0 || std::size_t(count) != expected.size())
        fail("count differs", text);
    if (count == 0) {
        if (bytes != QByteArray(1, '\0'))
            fail("no byte parsed, yet the array is not one zero byte", text);
        return;
    }
    if (bytes.size() != count)
        fail("array size differs from the count", text);
    for (int i = 0; i < count; ++i) {
        if (std::uint8_t(bytes[i]) != expected[std::size_t(i)])
            fail("byte differs", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        check(QString());
        return 0;
    }
    // The first byte picks the decoding; the rest is the text.
    const auto *rest = reinterpret_cast<const char *>(data + 1);
    const auto restSize = qsizetype(size - 1);
    if (data[0] & 1) {
        check(QString::fromUtf8(rest, restSize));
    } else {
        QString text(restSize / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] =
                QChar(char16_t(std::uint8_t(rest[2 * i]) | std::uint8_t(rest[2 * i + 1]) << 8));
        check(text);
    }
    return 0;
}
