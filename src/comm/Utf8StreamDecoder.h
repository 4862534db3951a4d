#pragma once

// UTF-8 arriving in pieces, decoded piece by piece: a character split between
// pieces comes out whole, invalid bytes come out as U+FFFD, and the result is
// what decoding everything at once would give. (Qt 6.4's stateful
// QStringDecoder drops the byte that follows an unfinished sequence.)

#include <QByteArray>
#include <QString>

class Utf8StreamDecoder {
public:
    QString decode(const QByteArray &bytes);
    // The end of the stream: an unfinished character as U+FFFD, as decoding
    // everything at once gives it.
    QString finish();
    // The bytes of an unfinished character, no longer held.
    QByteArray takePending();
    void reset() { m_pending.clear(); }
    bool hasPending() const { return !m_pending.isEmpty(); }

private:
    QByteArray m_pending;
};
