/*
 * Gives the raw TCP case a fixed English text and the other reasons an empty string.
 */
#include "comm/LinesMissing.h"

QString linesMissingDetail(LinesMissing reason) {
    switch (reason) {
    case LinesMissing::None:
    case LinesMissing::Refused:
        break;
    case LinesMissing::NotCarried:
        return QStringLiteral("raw TCP carries no control lines (DTR, RTS, break, modem status); "
                              "rfc2217:// does");
    }
    return {};
}
