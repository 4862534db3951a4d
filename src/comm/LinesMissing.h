#pragma once

// Why an open port can use none of its control lines (DTR, RTS, break,
// modem status): a code for the window to word, an English detail for
// stderr and for errors.

#include <QString>

enum class LinesMissing {
    None,
    NotCarried, // the link has no way to carry them (raw TCP)
    Refused,    // the device refused its modem lines (a pty has none): its own words tell why
};

// Empty for None and for Refused, whose words are the device's.
QString linesMissingDetail(LinesMissing reason);
