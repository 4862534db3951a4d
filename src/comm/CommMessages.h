#pragma once

// A failed operation of the serial control, as a situation and an error
// number for the window to word, and the one writer of stderr lines.

#include <QString>

enum class CommSituation {
    Probe,      // trying whether a port opens (its own three messages)
    SetUp,      // configuring and opening a port
    ManualSend, // the manual-send button
};

struct CommFailure {
    CommSituation situation = CommSituation::Probe;
    int number = 0;
    bool operator==(const CommFailure &) const = default;
};

// "kelvora: <detail>" on stderr, UTF-8, one line, flushed.
void writeStderrLine(const QString &detail);
