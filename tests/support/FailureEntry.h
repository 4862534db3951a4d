#pragma once

// A failed operation as a handler reports it, put among the message texts a
// test collects, so that their order and count are checked together.

#include "comm/CommMessages.h"

#include <QString>

inline QString failureEntry(const CommFailure &failure) {
    return QStringLiteral("failure %1 %2").arg(int(failure.situation)).arg(failure.number);
}

inline QString manualSendFailure(int number) {
    return failureEntry({CommSituation::ManualSend, number});
}
