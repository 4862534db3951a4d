#pragma once

// The hex form of bytes: two uppercase digits a byte. The hex display and
// find see a byte as the triple " XX"; the capture log writes "XX ".

#include <QtGlobal>

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// The digit for the low four bits of nibble.
constexpr char hexDigit(unsigned nibble) {
    return kHexDigits[nibble & 0x0F];
}

// The value of an ASCII hex digit in either case, or -1.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Character v of the triples " B0 B1 ..." of bytes.
inline char16_t hexTripleChar(const char *bytes, qsizetype v) {
    const auto b = uchar(bytes[v / 3]);
    switch (v % 3) {
    case 0:
        return u' ';
    case 1:
        return char16_t(hexDigit(b >> 4));
    default:
        return char16_t(hexDigit(b));
    }
}
