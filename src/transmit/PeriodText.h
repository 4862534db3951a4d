#pragma once

// The auto-send period as typed into the period field. GUI-free.

#include <QStringView>
#include <QtGlobal>

#include <optional>

inline constexpr qint16 kLongestPeriod = 32767; // milliseconds, the largest 16-bit period

// Reads the decimal number at the start of `text`: an optional leading sign,
// digits, an optional point and more digits. Blanks, tabs and line feeds are
// passed over wherever they stand; any other character ends the number, and a
// text without one gives 0. The number is rounded half to even. The result is
// that whole number when it lies in 0..kLongestPeriod, nothing otherwise.
// Exact for any number of digits: no floating point is involved.
std::optional<qint16> periodFromText(QStringView text);
