/*
 * The whole line is built first, so that one fwrite hands it over.
 */
#include "comm/CommMessages.h"

#include <cstdio>

using namespace Qt::StringLiterals;

void writeStderrLine(const QString &detail) {
    const QByteArray line = "kelvora: "_ba + detail.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
