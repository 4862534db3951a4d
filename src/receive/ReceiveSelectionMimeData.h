#pragma once

// What a copy of the receive area puts on the clipboard: a snapshot of the
// store and the copied range. The characters are produced when a paste asks
// for them, slice by slice, in the form it asks for (UTF-8 bytes or a
// QString), so copying a flood costs nothing until then and never holds the
// text twice.

#include "ReceiveText.h"

#include <QMimeData>

class ReceiveSelectionMimeData : public QMimeData {
    Q_OBJECT
public:
    ReceiveSelectionMimeData(ReceiveText text, qsizetype start, qsizetype end);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

    // Characters copied.
    qsizetype size() const { return m_end - m_start; }
    // Characters produced so far for pastes, for the tests.
    qsizetype producedCharacters() const { return m_produced; }

    // Characters produced at a time.
    static constexpr qsizetype kSliceChars = 16 * 1024;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    ReceiveText m_text;
    qsizetype m_start;
    qsizetype m_end;
    mutable qsizetype m_produced = 0;
};
