#pragma once

// Why an open port can use none of its control lines (DTR, RTS, break,
// modem status): a code for the window to word, an English detail for
// stderr and for errors.

#include <QString>

enum class LinesMissing {
    None,
    NotCarried, // the link has no way to carry them (raw TCP)
};

// Empty for None.
QString linesMissingDetail(LinesMissing reason);
