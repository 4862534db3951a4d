#include "comm/Gb18030Codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

// Qt's GB18030 is ICU's. Its own state between calls loses the byte after
// an unfinished sequence, so it is given whole sequences only, statelessly.
struct Gb18030Decoder::System {
    QStringDecoder decoder{"GB18030", QStringDecoder::Flag::Stateless};
};

bool gb18030Available() {
    return QStringEncoder("GB18030").isValid();
}

QString gb18030Converter() {
    return u"ICU"_s;
}

bool gb18030FourByteForms() {
    return true;
}

QByteArray encodeGb18030(QStringView text) {
    QStringEncoder encoder("GB18030");
    Q_ASSERT(encoder.isValid()); // the menu offers GB18030 only where it is
    return encoder.encode(text);
}

Gb18030Decoder::Gb18030Decoder()
    : m_system(std::make_unique<System>()) {}

Gb18030Decoder::~Gb18030Decoder() = default;

QString Gb18030Decoder::convertWellFormed(QByteArrayView bytes) {
    return m_system->decoder.decode(bytes);
}
