#pragma once

// What the user is told of a failed operation of the serial control: one
// table, situation by error number, and the one writer of stderr lines.

#include <QString>

enum class CommSituation {
    Probe,      // trying whether a port opens (its own three messages)
    SetUp,      // configuring and opening a port
    ManualSend, // the manual-send button
};

// The message box text for error `number` in that situation.
QString commMessage(CommSituation situation, int number);

// "kelvora: <detail>" on stderr, UTF-8, one line, flushed.
void writeStderrLine(const QString &detail);
