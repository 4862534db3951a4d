/*
 * Serves a copied range to pastes, turning it into a QString or UTF-8 bytes on request from the
 * snapshot taken at construction.
 */
#include "ReceiveSelectionMimeData.h"

#include <QStringEncoder>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

// The clamps read m_text, not the moved-from text, so the members must stay declared in this
// order. An end before start gives an empty range.
ReceiveSelectionMimeData::ReceiveSelectionMimeData(ReceiveText text, qsizetype start, qsizetype end)
    : m_text(std::move(text))
    , m_start(std::clamp<qsizetype>(start, 0, m_text.size()))
    , m_end(std::clamp<qsizetype>(end, m_start, m_text.size())) {}

QStringList ReceiveSelectionMimeData::formats() const {
    return {u"text/plain"_s};
}

bool ReceiveSelectionMimeData::hasFormat(const QString &mimeType) const {
    return mimeType == u"text/plain"_s || mimeType == u"text/plain;charset=utf-8"_s;
}

QVariant ReceiveSelectionMimeData::retrieveData(const QString &mimeType, QMetaType type) const {
    if (!hasFormat(mimeType))
        return {};
    const qsizetype count = m_end - m_start;
    m_produced += count;
    if (type.id() == QMetaType::QString)
        return m_text.mid(m_start, count);
    // UTF-8 straight from the slices: as large as the bytes, never more.
    QByteArray utf8;
    utf8.reserve(count);
    std::vector<char16_t> slice;
    slice.resize(size_t(kSliceChars));
    // One encoder serves every slice: it carries a high surrogate left at a slice's end into the
    // next call.
    QStringEncoder encoder(QStringEncoder::Utf8);
    for (qsizetype pos = m_start; pos < m_end;) {
        const qsizetype n = std::min(kSliceChars, m_end - pos);
        m_text.copy(pos, n, slice.data());
        utf8 += encoder.encode(QStringView(slice.data(), n));
        pos += n;
    }
    return utf8;
}
