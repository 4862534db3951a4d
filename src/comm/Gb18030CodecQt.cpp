#include "comm/Gb18030Codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

// Qt's GB18030 is ICU's: it keeps a split sequence between calls but cannot
// be told that the stream ended, so the unfinished bytes are tracked here.
struct Gb18030Decoder::System {
    QStringDecoder decoder{"GB18030"};
};

bool gb18030Available() {
    return QStringEncoder("GB18030").isValid();
}

QString gb18030Converter() {
    return u"ICU"_s;
}

QByteArray encodeGb18030(QStringView text) {
    QStringEncoder encoder("GB18030");
    Q_ASSERT(encoder.isValid()); // the menu offers GB18030 only where it is
    return encoder.encode(text);
}

Gb18030Decoder::Gb18030Decoder()
    : m_system(std::make_unique<System>()) {}

Gb18030Decoder::~Gb18030Decoder() = default;

QString Gb18030Decoder::decode(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return {};
    QString text = m_system->decoder.decode(bytes);
    const QByteArray all =
        m_held.isEmpty() ? bytes.toByteArray() : QByteArray(m_held).append(bytes);
    m_held = all.right(gb18030UnfinishedTail(all, true));
    return text;
}

QString Gb18030Decoder::finish() {
    if (m_held.isEmpty())
        return {};
    m_held.clear();
    m_system->decoder = QStringDecoder("GB18030");
    return QString(QChar::ReplacementCharacter);
}
