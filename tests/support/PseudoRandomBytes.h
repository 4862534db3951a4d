#pragma once

// Bytes that look random but repeat for a seed (xorshift32), for floods whose
// every byte a test or benchmark checks on the other side.

#include <QByteArray>

inline QByteArray pseudoRandomBytes(qsizetype size, quint32 seed = 2463534242u) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed;
    for (char &c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x >> 24);
    }
    return bytes;
}
