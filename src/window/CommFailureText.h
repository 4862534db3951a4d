#pragma once

// What the user is told of a failed operation of the serial control: one
// table, situation by error number.

#include "comm/CommMessages.h"

#include <QString>

// The message box text for that failure, in the window's language.
QString commFailureText(const CommFailure &failure);
