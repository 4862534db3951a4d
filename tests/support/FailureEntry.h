#pragma once

// A failed operation or a notice as a handler reports it, put among the
// message texts a test collects, so that their order and count are checked
// together.

#include "comm/CommMessages.h"

#include <QString>

inline QString failureEntry(const CommFailure &failure) {
    return QStringLiteral("failure %1 %2").arg(int(failure.situation)).arg(failure.number);
}

inline QString manualSendFailure(int number) {
    return failureEntry({CommSituation::ManualSend, number});
}

// A handler's notice, an enum of its layer.
template <typename Notice> QString noticeEntry(Notice notice) {
    return QStringLiteral("notice %1").arg(int(notice));
}
