/*
 * Holds the table of binary value types, with lookups both ways, and converts between bytes and
 * hex text for the header and tail fields.
 */
#include "plot/PlotFormat.h"

#include "core/HexForm.h"

#include <array>

namespace {
struct TypeInfo {
    BinaryType type;
    std::string_view name;
    int size;
};

// In the order of BinaryType, because the two functions below use the enumerator as the index:
// U16Le is 3 and finds "u16le", 2 bytes. A new type needs its row at the same place.
constexpr std::array<TypeInfo, 14> kTypes{{
    {BinaryType::I8, "i8", 1},
    {BinaryType::U8, "u8", 1},
    {BinaryType::I16Le, "i16le", 2},
    {BinaryType::U16Le, "u16le", 2},
    {BinaryType::I32Le, "i32le", 4},
    {BinaryType::U32Le, "u32le", 4},
    {BinaryType::F32Le, "f32le", 4},
    {BinaryType::F64Le, "f64le", 8},
    {BinaryType::I16Be, "i16be", 2},
    {BinaryType::U16Be, "u16be", 2},
    {BinaryType::I32Be, "i32be", 4},
    {BinaryType::U32Be, "u32be", 4},
    {BinaryType::F32Be, "f32be", 4},
    {BinaryType::F64Be, "f64be", 8},
}};

} // namespace

std::string_view binaryTypeName(BinaryType type) {
    return kTypes[std::size_t(type)].name;
}

int binaryTypeSize(BinaryType type) {
    return kTypes[std::size_t(type)].size;
}

// The match is exact, so upper case finds nothing.
std::optional<BinaryType> binaryTypeFromName(std::string_view name) {
    for (const TypeInfo &info : kTypes) {
        if (info.name == name)
            return info.type;
    }
    return std::nullopt;
}

std::optional<std::string> bytesFromHexText(std::string_view text) {
    std::string bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == ',') {
            ++i;
            continue;
        }
        // A prefix is skipped wherever a byte may begin: "0xAA" drops "0x", then reads AA as 10 *
        // 16 + 10 = 170.
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            i += 2;
            continue;
        }
        // One digit is left without a partner. A separator inside a pair, as in "A A", fails below
        // because a space is no digit.
        if (i + 1 >= text.size())
            return std::nullopt;
        const int high = hexDigitValue(c);
        const int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(char(high * 16 + low));
        i += 2;
    }
    // Empty text gives an empty string, not nullopt, so a frame may go without header or tail.
    return bytes;
}

std::string hexTextFromBytes(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const char byte : bytes) {
        if (!text.empty())
            text.push_back(' ');
        // char may be signed; without the cast, AA would be -86 and give a negative index.
        text.push_back(kDigits[(unsigned char)byte >> 4]);
        text.push_back(kDigits[(unsigned char)byte & 15]);
    }
    return text;
}
