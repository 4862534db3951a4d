#pragma once

// The words for what went wrong with a capture or save file (capture/ says
// it as a code), in the window's language.

#include "capture/CaptureProblem.h"

#include <QString>

QString captureProblemText(CaptureProblem problem);
// The words with what the system said after them, when it said something:
// "写入失败（No space left on device）".
QString captureProblemText(CaptureProblem problem, const QString &detail);
