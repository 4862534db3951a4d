#include "comm/Gb18030Codec.h"

#include <windows.h>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

// The Win32 converters keep no state between calls; they are given whole
// sequences only (Gb18030Decoder.cpp).
namespace {
UINT codePage() {
    static const UINT page = IsValidCodePage(54936) ? 54936 : 936;
    return page;
}

// Win32 takes int lengths; pieces never come near that, but stay safe.
constexpr qsizetype kPiece = std::numeric_limits<int>::max() / 4;
} // namespace

struct Gb18030Decoder::System {};

bool gb18030Available() {
    return IsValidCodePage(codePage());
}

QString gb18030Converter() {
    return u"code page %1"_s.arg(codePage());
}

bool gb18030FourByteForms() {
    return codePage() == 54936;
}

QByteArray encodeGb18030(QStringView text) {
    // GBK has nothing beyond the BMP; the converter would give a '?' per half.
    QString bmp;
    if (codePage() == 936 &&
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); })) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                bmp += u'?';
                ++i;
            } else {
                bmp += text[i];
            }
        }
        text = bmp;
    }
    QByteArray out;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype count = std::min(kPiece, text.size() - from);
        // A surrogate pair stays in one piece.
        if (from + count < text.size() && text[from + count - 1].isHighSurrogate())
            --count;
        const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16() + from);
        const int need =
            WideCharToMultiByte(codePage(), 0, wide, int(count), nullptr, 0, nullptr, nullptr);
        const qsizetype at = out.size();
        out.resize(at + need);
        WideCharToMultiByte(codePage(), 0, wide, int(count), out.data() + at, need, nullptr,
                            nullptr);
        from += count;
    }
    return out;
}

Gb18030Decoder::Gb18030Decoder() = default;

Gb18030Decoder::~Gb18030Decoder() = default;

QString Gb18030Decoder::convertWellFormed(QByteArrayView bytes) {
    const int need =
        MultiByteToWideChar(codePage(), 0, bytes.data(), int(bytes.size()), nullptr, 0);
    QString text(need, Qt::Uninitialized);
    MultiByteToWideChar(codePage(), 0, bytes.data(), int(bytes.size()),
                        reinterpret_cast<wchar_t *>(text.data()), need);
    return text;
}
